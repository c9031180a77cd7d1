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
  // The folder list is switched on so that the add and remove buttons follow the busy state below.
  optionsWindow->multipleFoldersBox->setChecked(true);
  // The flag is raised beforehand to show that entering the busy state clears a pending abort.
  AbortRequested = true;
  SetBusy(true);
  EXPECT_FALSE(AbortRequested);
  EXPECT_TRUE(IsBusy());
  EXPECT_FALSE(mainWindow->cancelButton->isHidden());
  EXPECT_TRUE(mainWindow->closeButton->isHidden());
  EXPECT_FALSE(mainWindow->makeThumbnailsButton->isEnabled());
  EXPECT_FALSE(mainWindow->makePagesButton->isEnabled());
  EXPECT_FALSE(optionsWindow->multipleFoldersBox->isEnabled());
  EXPECT_FALSE(optionsWindow->addFolderButton->isEnabled());
  EXPECT_FALSE(optionsWindow->removeFoldersButton->isEnabled());
  // Unlike the generate buttons and the folder controls, the update-only choice stays usable while
  // busy.
  EXPECT_TRUE(mainWindow->updateOnlyRadio->isEnabled());
  // Cancel only raises the abort flag, and leaving the busy state clears it again.
  mainWindow->cancelButton->click();
  EXPECT_TRUE(AbortRequested);
  SetBusy(false);
  EXPECT_FALSE(AbortRequested);
  EXPECT_TRUE(mainWindow->cancelButton->isHidden());
  EXPECT_FALSE(mainWindow->closeButton->isHidden());
  EXPECT_TRUE(mainWindow->makeThumbnailsButton->isEnabled());
  EXPECT_TRUE(optionsWindow->multipleFoldersBox->isEnabled());
  EXPECT_TRUE(optionsWindow->addFolderButton->isEnabled());
  // Without the folder list the path buttons stay as they are.
  optionsWindow->multipleFoldersBox->setChecked(false);
  // With the folder list off, a busy round trip then leaves both path buttons disabled.
  SetBusy(true);
  SetBusy(false);
  EXPECT_FALSE(optionsWindow->addFolderButton->isEnabled());
  EXPECT_FALSE(optionsWindow->removeFoldersButton->isEnabled());
}

TEST_F(AppTest, StatisticsCheckBoxGreysFifteenLabels) {
  StartProgram();
  const QLabel* labels[] = {
      mainWindow->lastTimeText,   mainWindow->averageTimeText,  mainWindow->speedText,
      mainWindow->elapsedText,    mainWindow->remainingText,    mainWindow->startTickText,
      mainWindow->lastTimeLabel,  mainWindow->elapsedLabel,     mainWindow->remainingLabel,
      mainWindow->startTickLabel, mainWindow->averageTimeLabel, mainWindow->speedLabel,
      mainWindow->lastTimeUnit,   mainWindow->averageTimeUnit,  mainWindow->speedUnit};
  // The box starts checked, so one click unchecks it and greys all fifteen labels.
  mainWindow->statisticsBox->click();
  for (const QLabel* l : labels) EXPECT_FALSE(l->isEnabled());
  // The menu command checks the box and enables the labels again. It does not toggle, as the
  // second trigger shows.
  mainWindow->statisticsAction->trigger();
  EXPECT_TRUE(mainWindow->statisticsBox->isChecked());
  for (const QLabel* l : labels) EXPECT_TRUE(l->isEnabled());
  mainWindow->statisticsAction->trigger();  // already checked: nothing changes
  EXPECT_TRUE(mainWindow->statisticsBox->isChecked());
}

TEST_F(AppTest, MenuWindowsDisableTheMainWindowUntilClosed) {
  StartProgram();
  struct Case {
    QAction* command;
    QWidget* window;
  } cases[] = {{mainWindow->optionsAction, optionsWindow},
               {mainWindow->logsAction, logWindow},
               {mainWindow->aboutAction, aboutWindow}};
  // Each of the three windows disables the main window while it is open and enables it again when
  // closed.
  for (const auto& c : cases) {
    c.command->trigger();
    EXPECT_FALSE(mainWindow->isEnabled());
    EXPECT_TRUE(c.window->isVisible());
    c.window->close();
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_FALSE(c.window->isVisible());
  }
  // The help window is the exception: it opens beside a main window that stays enabled.
  mainWindow->helpAction->trigger();
  EXPECT_TRUE(helpWindow->isVisible());
  EXPECT_TRUE(mainWindow->isEnabled());
  // The About window's own close button enables the main window as well.
  mainWindow->aboutAction->trigger();
  aboutWindow->closeButton->click();
  EXPECT_TRUE(mainWindow->isEnabled());
}

TEST_F(AppTest, LogWindowAlwaysOpensOnTheActionPage) {
  StartProgram();
  // The error page is made current beforehand, so the check shows that opening the window resets
  // the page.
  logWindow->logTabs->setCurrentWidget(logWindow->errorsTab);
  mainWindow->logsAction->trigger();
  EXPECT_EQ(logWindow->logTabs->currentWidget(), logWindow->actionsTab);
}

// The errors counter goes on from run to run; the other counters are the run's.
TEST_F(AppTest, ErrorsCounterAddsEachRunsErrors) {
  StartProgram();
  // The fourth fields, 2 and 1, add up to the errors label's 3. The other labels show 4, a value
  // only the second run holds, so those labels are replaced on each run.
  for (const RunCounters& c : {RunCounters{5, 5, 3, 2, 5, 0}, RunCounters{4, 4, 4, 1, 4, 0}}) {
    EnterRun();
    ShowRunCounters(c);
    LeaveRun({c, {}, false, {}});
  }
  EXPECT_EQ(mainWindow->errorCountLabel->text(), "3");
  EXPECT_EQ(mainWindow->totalCountLabel->text(), "4");
  EXPECT_EQ(mainWindow->handledCountLabel->text(), "4");
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "4");
}

TEST_F(AppTest, MainWindowHelpTopics) {
  InstallLanguages();
  StartProgram();
  struct Case {
    QWidget* control;
    int key;
  } cases[] = {{mainWindow->closeButton, 11100},          {mainWindow->countersPanel, 11103},
               {mainWindow->makeThumbnailsButton, 11104}, {mainWindow->makePagesButton, 11105},
               {mainWindow->recreateAllRadio, 11106},     {mainWindow->updateOnlyRadio, 11107},
               {mainWindow->previewBox, 11110},           {logWindow->errorLog, 11108}};
  for (const auto& c : cases) {
    // A mouse move over each control shows its topic. The key less 11000 names the topic, so 11104
    // gives topic 104.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(c.control, &move);
    EXPECT_EQ(helpWindow->helpText->toPlainText().toStdString(), HelpTopicText(c.key - 11000));
    // A non-empty text shows that the topics came from the installed languages, rather than two
    // empty strings matching.
    EXPECT_FALSE(helpWindow->helpText->toPlainText().isEmpty()) << c.key;
  }
}
