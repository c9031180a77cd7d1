// The main window: busy state, statistics check box, menu commands, counters.
#include "ui/MainWindow.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include "generation/Collection.h"
#include "tests/app/app_fixture.h"
#include "ui/AboutWindow.h"
#include "ui/HelpWindow.h"
#include "ui/LogWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"

TEST_F(AppTest, BusyStateShowsAndDisablesTheRightControls) {
  StartProgram();
  optionsWindow->CheckBox8->setChecked(true);
  AbortRequested = true;
  SetBusy(true);
  EXPECT_FALSE(AbortRequested);
  EXPECT_TRUE(IsBusy());
  EXPECT_FALSE(mainWindow->ButtonCancel->isHidden());
  EXPECT_TRUE(mainWindow->CloseButton->isHidden());
  EXPECT_FALSE(mainWindow->GeneThumbnailsBTN->isEnabled());
  EXPECT_FALSE(mainWindow->GeneHTMLBTN->isEnabled());
  EXPECT_FALSE(optionsWindow->CheckBox8->isEnabled());
  EXPECT_FALSE(optionsWindow->Button9->isEnabled());
  EXPECT_FALSE(optionsWindow->Button13->isEnabled());
  EXPECT_TRUE(mainWindow->RadioButton1->isEnabled());
  mainWindow->ButtonCancel->click();
  EXPECT_TRUE(AbortRequested);
  SetBusy(false);
  EXPECT_FALSE(AbortRequested);
  EXPECT_TRUE(mainWindow->ButtonCancel->isHidden());
  EXPECT_FALSE(mainWindow->CloseButton->isHidden());
  EXPECT_TRUE(mainWindow->GeneThumbnailsBTN->isEnabled());
  EXPECT_TRUE(optionsWindow->CheckBox8->isEnabled());
  EXPECT_TRUE(optionsWindow->Button9->isEnabled());
  // Without the folder list the path buttons stay as they are.
  optionsWindow->CheckBox8->setChecked(false);
  SetBusy(true);
  SetBusy(false);
  EXPECT_FALSE(optionsWindow->Button9->isEnabled());
  EXPECT_FALSE(optionsWindow->Button13->isEnabled());
}

TEST_F(AppTest, StatisticsCheckBoxGreysSixteenLabels) {
  StartProgram();
  const QLabel* labels[] = {
      mainWindow->Label64, mainWindow->Label71, mainWindow->Label76, mainWindow->Label63,
      mainWindow->Label65, mainWindow->Label69, mainWindow->Tick1,   mainWindow->Tick2,
      mainWindow->Tick3,   mainWindow->Tick4,   mainWindow->Tick5,   mainWindow->Tick6,
      mainWindow->Label75, mainWindow->Label74, mainWindow->Label78, mainWindow->Label73};
  mainWindow->CheckBox3->click();
  for (const QLabel* l : labels) EXPECT_FALSE(l->isEnabled());
  mainWindow->Statistiquesdexcution1->trigger();
  EXPECT_TRUE(mainWindow->CheckBox3->isChecked());
  for (const QLabel* l : labels) EXPECT_TRUE(l->isEnabled());
  mainWindow->Statistiquesdexcution1->trigger();  // already checked: nothing changes
  EXPECT_TRUE(mainWindow->CheckBox3->isChecked());
}

TEST_F(AppTest, MenuWindowsDisableTheMainWindowUntilClosed) {
  StartProgram();
  struct Case {
    QAction* command;
    QWidget* window;
  } cases[] = {{mainWindow->Option2, optionsWindow},
               {mainWindow->ErreursetLog1, logWindow},
               {mainWindow->Apropos1, aboutWindow}};
  for (const auto& c : cases) {
    c.command->trigger();
    EXPECT_FALSE(mainWindow->isEnabled());
    EXPECT_TRUE(c.window->isVisible());
    c.window->close();
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_FALSE(c.window->isVisible());
  }
  mainWindow->Aide2->trigger();
  EXPECT_TRUE(helpWindow->isVisible());
  EXPECT_TRUE(mainWindow->isEnabled());
  // The About window's own close button enables the main window as well.
  mainWindow->Apropos1->trigger();
  aboutWindow->CloseButton->click();
  EXPECT_TRUE(mainWindow->isEnabled());
}

TEST_F(AppTest, LogWindowAlwaysOpensOnTheActionPage) {
  StartProgram();
  logWindow->PageControl1->setCurrentWidget(logWindow->TabSheet7);
  mainWindow->ErreursetLog1->trigger();
  EXPECT_EQ(logWindow->PageControl1->currentWidget(), logWindow->TabSheet5);
}

TEST_F(AppTest, CountersAddOneToTheirText) {
  StartProgram();
  SetCounter(mainWindow->Label14, 41);
  IncrementCounter(mainWindow->Label14);
  EXPECT_EQ(mainWindow->Label14->text(), "42");
  for (QLabel* l : {mainWindow->Label8, mainWindow->Label10, mainWindow->Label11})
    EXPECT_EQ(l->text(), "0");
}

TEST_F(AppTest, MainWindowHelpTopics) {
  InstallLanguages();
  StartProgram();
  struct Case {
    QWidget* control;
    int key;
  } cases[] = {{mainWindow->CloseButton, 11100},       {mainWindow->Panel2, 11103},
               {mainWindow->GeneThumbnailsBTN, 11104}, {mainWindow->GeneHTMLBTN, 11105},
               {mainWindow->RadioButton2, 11106},      {mainWindow->RadioButton1, 11107},
               {mainWindow->CheckBox4, 11110},         {logWindow->ERRORLOG, 11108}};
  for (const auto& c : cases) {
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(c.control, &move);
    EXPECT_EQ(helpWindow->HelpMemo->toPlainText().toStdString(), HelpTopicText(c.key - 11000));
    EXPECT_FALSE(helpWindow->HelpMemo->toPlainText().isEmpty()) << c.key;
  }
}
