// Keyboard users on a desktop: each window a command opens is active with the
// keyboard on its first control, Escape closes it, and the menus open with
// Alt and a letter, in both languages. Real key events, under a window manager.
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>

#include "i18n/Languages.h"
#include "tests/app/app_fixture.h"
#include "tests/desktop/desktop.h"
#include "ui/AboutWindow.h"
#include "ui/HelpWindow.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"

namespace {

class KeyboardTest : public AppTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    InstallLanguages();
    StartProgram();
    ASSERT_TRUE(LoadLanguage(GetParam()));
    ASSERT_TRUE(WaitActive(mainWindow));
  }

  // The letter that opens a menu or chooses an item: its Alt mnemonic.
  static int Mnemonic(const QAction* action) {
    const QKeySequence key = QKeySequence::mnemonic(action->text());
    EXPECT_FALSE(key.isEmpty()) << action->text().toStdString();
    return key.isEmpty() ? 0 : (key[0].toCombined() & ~Qt::AltModifier);
  }

  // Alt and the menu's letter, then the item's letter: a keyboard user's way
  // to a command.
  static void Choose(QMenu* menu, QAction* item) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : mainWindow,
                    static_cast<Qt::Key>(Mnemonic(menu->menuAction())), Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu; }));
    QTest::keyClick(menu, static_cast<Qt::Key>(Mnemonic(item)));
  }

  // Escape in the window: it closes, and the main window takes the keyboard again.
  static void EscapeCloses(QWidget* window) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(WaitHidden(window));
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_TRUE(WaitActive(mainWindow));
  }
};

// The issue's own path: Alt+G, O, then to the thumbnail width and type it.
TEST_P(KeyboardTest, OptionsOpenWithAltGThenOAndTakeTypedKeys) {
  EXPECT_EQ(Mnemonic(mainWindow->generationMenu->menuAction()), Qt::Key_G);
  EXPECT_EQ(Mnemonic(mainWindow->optionsAction), Qt::Key_O);
  Choose(mainWindow->generationMenu, mainWindow->optionsAction);
  ASSERT_TRUE(WaitActive(optionsWindow));
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_TRUE(optionsWindow->isAncestorOf(QApplication::focusWidget()));
  EXPECT_FALSE(mainWindow->isEnabled());
  // Ctrl+Tab goes from tab to tab; Tab from control to control.
  optionsWindow->optionsTabs->setCurrentWidget(optionsWindow->foldersTab);
  QApplication::focusWidget()->setFocus();
  while (optionsWindow->optionsTabs->currentWidget() != optionsWindow->thumbnailsTab) {
    const int before = optionsWindow->optionsTabs->currentIndex();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_NE(optionsWindow->optionsTabs->currentIndex(), before) << "Ctrl+Tab went nowhere";
  }
  for (int i = 0; i < 40 && !optionsWindow->thumbnailWidthEdit->hasFocus(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  ASSERT_TRUE(optionsWindow->thumbnailWidthEdit->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), "150");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(optionsWindow->thumbnailWidthEdit->value(), 150);
  EscapeCloses(optionsWindow);
  EXPECT_EQ(optionsWindow->thumbnailWidthEdit->value(), 150) << "Escape keeps what was typed";
}

TEST_P(KeyboardTest, AboutOpensActiveAndEscapeClosesIt) {
  Choose(mainWindow->helpMenu, mainWindow->aboutAction);
  ASSERT_TRUE(WaitActive(aboutWindow));
  EXPECT_TRUE(aboutWindow->closeButton->hasFocus());
  EXPECT_FALSE(mainWindow->isEnabled());
  EscapeCloses(aboutWindow);
}

TEST_P(KeyboardTest, LogWindowOpensActiveAndEscapeClosesIt) {
  Choose(mainWindow->viewMenu, mainWindow->logsAction);
  ASSERT_TRUE(WaitActive(logWindow));
  EXPECT_TRUE(logWindow->actionLog->hasFocus());
  EscapeCloses(logWindow);
}

// The help window, opened from its menu, stays beside the window in use:
// the main window, then About and Options as they open.
TEST_P(KeyboardTest, HelpWindowCoversNoWindowInUse) {
  auto apart = [](const QWidget* help, const QWidget* window) {
    QTest::qWait(300);  // the window manager's frames
    return !help->frameGeometry().intersects(window->frameGeometry());
  };
  Choose(mainWindow->helpMenu, mainWindow->helpAction);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(helpWindow));
  EXPECT_TRUE(apart(helpWindow, mainWindow))
      << "help " << helpWindow->frameGeometry().x() << "," << helpWindow->frameGeometry().y();
  ASSERT_TRUE(WaitActive(mainWindow));
  Choose(mainWindow->helpMenu, mainWindow->aboutAction);
  ASSERT_TRUE(WaitActive(aboutWindow));
  EXPECT_TRUE(apart(helpWindow, aboutWindow));
  EXPECT_TRUE(helpWindow->isVisible());
  EscapeCloses(aboutWindow);
  Choose(mainWindow->generationMenu, mainWindow->optionsAction);
  ASSERT_TRUE(WaitActive(optionsWindow));
  EXPECT_TRUE(apart(helpWindow, optionsWindow));
  EscapeCloses(optionsWindow);
}

// Every menu and item shown has a letter, none twice in one menu; a hidden
// item takes none, and gets one when it is shown. The Help menu hides its
// support and web items when the build has no address for them: About takes
// the letter the web pages take when they are shown.
TEST_P(KeyboardTest, MenuLettersAreUniquePerMenu) {
  const bool french = std::string(GetParam()) == "French";
  const MakerAddresses built = Addresses();
  const struct Case {
    MakerAddresses addresses;
    int english, french;  // About's letter
  } cases[] = {
      {{}, Qt::Key_A, Qt::Key_P},
      {{"https://maker.test", "", ""}, Qt::Key_A, Qt::Key_R},
      {{"", "", "support@maker.test"}, Qt::Key_A, Qt::Key_P},
      {{"https://maker.test", "author@maker.test", "support@maker.test"}, Qt::Key_A, Qt::Key_R},
      {{}, Qt::Key_A, Qt::Key_P},
  };
  std::vector<QMenu*> menus;
  for (QAction* a : mainWindow->menuBar()->actions()) menus.push_back(a->menu());
  menus.push_back(mainWindow->webMenu);
  auto check = [&](const QList<QAction*>& actions) {
    std::set<int> letters;
    for (const QAction* a : actions) {
      if (a->isSeparator()) continue;
      if (!a->isVisible()) {
        EXPECT_TRUE(QKeySequence::mnemonic(a->text()).isEmpty())
            << a->text().toStdString() << " is hidden but takes a letter";
        continue;
      }
      const int letter = Mnemonic(a);
      EXPECT_TRUE(letters.insert(letter).second) << a->text().toStdString() << " repeats a letter";
    }
  };
  for (const Case& c : cases) {
    SetAddresses(c.addresses);
    SCOPED_TRACE(std::string(GetParam()) + " " + c.addresses.webSite + " " +
                 c.addresses.supportMail);
    EXPECT_EQ(mainWindow->webMenu->menuAction()->isVisible(), !c.addresses.webSite.empty());
    check(mainWindow->menuBar()->actions());
    for (QMenu* m : menus) check(m->actions());
    EXPECT_EQ(Mnemonic(mainWindow->aboutAction), french ? c.french : c.english);
  }
  // The keyboard's way to About with the last letters given.
  Choose(mainWindow->helpMenu, mainWindow->aboutAction);
  EXPECT_TRUE(WaitActive(aboutWindow));
  EscapeCloses(aboutWindow);
  SetAddresses(built);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, KeyboardTest, ::testing::Values("English", "French"));

}  // namespace
