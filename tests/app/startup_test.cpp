// Start-up, the close request during a run, and the closing steps.
#include "app/Startup.h"

#include <QAbstractItemModel>
#include <QCursor>
#include <QImage>
#include <QTest>
#include <atomic>
#include <filesystem>

#include "app/SplashWindow.h"
#include "i18n/Languages.h"
#include "platform/appdir.h"
#include "platform/ticks.h"
#include "tests/app/app_fixture.h"
#include "ui/AboutWindow.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"
#include "ui/RunWindows.h"
#include "ui/Shutdown.h"
#include "ui/TypeIcons.h"

namespace fs = std::filesystem;

TEST_F(AppTest, SplashShowsVersionAndEveryStep) {
  ShowSplash();
  ASSERT_NE(splashWindow, nullptr);
  EXPECT_EQ(splashWindow->versionLabel->text(), "0.9");
  EXPECT_EQ(splashWindow->revisionLabel->text(), "0");
  EXPECT_EQ(splashWindow->buildLabel->text().toStdString(),
            platform::ProgramFileVersion().substr(std::string("0.9.0.").size()));
  ASSERT_TRUE(CreateWindows());
  started_ = true;
  // Without any language file only the first two steps have texts.
  const std::vector<std::string> expected = {
      "Version Info...", "Loading INIs Files...", "...", "...", "...", "...", "...", "...", "..."};
  EXPECT_EQ(splashWindow->StepsShown, expected);
  EXPECT_EQ(splashWindow->progressBar->value(), splashWindow->progressBar->maximum());
  EXPECT_EQ(splashWindow->progressBar->maximum(), 9);
  ReleaseSplash();
  // The About window took its version texts from the splash.
  const std::string build = platform::ProgramFileVersion().substr(6);
  // Its title gives the version as its label and --version do.
  EXPECT_EQ(aboutWindow->windowTitle().toStdString(), "Galvora 0.9.0." + build);
  EXPECT_EQ(aboutWindow->versionLabel->text().toStdString(), "Version : 0.9.0." + build);
  EXPECT_EQ(aboutWindow->VersionHint(), "0.9");
  // Missing language file reported, folders created, start-up line written.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find("English.ini"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir_ / "Logs"));
  EXPECT_TRUE(fs::is_directory(dir_ / "Language"));
  ASSERT_EQ(logWindow->actionLog->count(), 1);
  EXPECT_TRUE(mainWindow->isVisible());
}

TEST_F(AppTest, StartupStepTextsComeFromTheLanguage) {
  InstallLanguages();
  ShowSplash();
  ASSERT_TRUE(CreateWindows());
  started_ = true;
  ASSERT_EQ(splashWindow->StepsShown.size(), 9u);
  EXPECT_EQ(splashWindow->StepsShown[0], "Version Info...");
  EXPECT_EQ(splashWindow->StepsShown[1], "Loading INIs Files...");
  EXPECT_NE(splashWindow->StepsShown[2], "...");
  ReleaseSplash();
  EXPECT_TRUE(messages_.empty());
}

TEST_F(AppTest, ClosingStepsRunInOrderAndReleaseTheImageListOnce) {
  StartProgram();
  const int frees = SystemImageListFrees;
  mainWindow->close();
  EXPECT_TRUE(TerminateRequested());
  // Closing line, then an empty line, are the last lines of the action log.
  const auto lines = ListLines(logWindow->actionLog);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), "");
  EXPECT_TRUE(fs::exists(dir_ / "Galvora.ini"));
  EXPECT_TRUE(fs::exists(dir_ / "Logs" / "Error.LOG"));
  EXPECT_FALSE(fs::exists(dir_ / "Logs" / "Action.LOG"));
  EXPECT_EQ(SystemImageListFrees, frees + 1);
  // A second close runs the closing steps again but frees nothing twice.
  mainWindow->close();
  EXPECT_EQ(SystemImageListFrees, frees + 1);
  EXPECT_EQ(ListLines(logWindow->actionLog).size(), lines.size() + 2);
}

// The main window is closed, as the window system closes it, once the
// first thumbnail of a long run is logged.
class CloseDuringRunTest : public AppTest {
 protected:
  static constexpr int kPictures = 40;
  void RunAndCloseMidway() {
    StartProgram();
    mainWindow->Model().Update([](Settings& s) { s.saveActionLog = true; });
    folder_ = MakeFolder("run");
    for (int i = 0; i < kPictures; ++i) {
      WriteJpeg(folder_ + "p" + std::to_string(100 + i) + ".jpg", 1600, 1200);
    }
    optionsWindow->folderTree->SetSelectedPath(folder_);
    bool closed = false;
    const QObject listening;
    QObject::connect(logWindow->actionLog->model(), &QAbstractItemModel::rowsInserted, &listening,
                     [&] {
                       if (closed || logWindow->actionLog->count() < 2) return;
                       closed = true;
                       mainWindow->windowHandle()->close();
                     });
    written_ = GenerateThumbnails().counters.written;
  }
  // The thumbnails made: each whole, the first ones of the list.
  void ExpectWholeThumbnailsOfTheFirstPictures() {
    for (int i = 0; i < kPictures; ++i) {
      const std::string thumb = folder_ + "Smallprev/Smallp" + std::to_string(100 + i) + ".jpg.jpg";
      EXPECT_EQ(fs::exists(thumb), i < written_) << i;
      if (i < written_) {
        EXPECT_FALSE(QImage(QString::fromStdString(thumb)).isNull()) << i;
      }
    }
    for (const auto& e : fs::directory_iterator(folder_ + "Smallprev")) {
      EXPECT_EQ(e.path().extension(), ".jpg") << e.path();  // nothing half written
    }
  }
  std::string folder_;
  int written_ = 0;
};

// OK closes: the run stops as Cancel stops it, the pictures in flight are
// finished, then the settings and logs are saved with every line of the run.
TEST_F(CloseDuringRunTest, AnsweredOkStopsTheRunThenSavesAndEnds) {
  answer_ = platform::Answer::Ok;
  RunAndCloseMidway();
  ASSERT_EQ(messages_.size(), 2u);  // the missing language, then the question
  EXPECT_EQ(messages_[1].text, "Abandonner l'action courante");
  EXPECT_EQ(messages_[1].buttons, platform::Buttons::OkCancel);
  EXPECT_TRUE(TerminateRequested());
  EXPECT_FALSE(IsBusy());
  EXPECT_GE(written_, 1);
  EXPECT_LT(written_, kPictures);
  ExpectWholeThumbnailsOfTheFirstPictures();
  EXPECT_TRUE(fs::exists(dir_ / "Galvora.ini"));
  const std::string actions = ReadFile((dir_ / "Logs" / "Action.LOG").string());
  for (int i = 0; i < written_; ++i) {
    EXPECT_NE(actions.find("p" + std::to_string(100 + i) + ".jpg"), std::string::npos) << i;
  }
  // The closing line comes after the run's last one.
  EXPECT_GT(actions.rfind(Text(11012)),
            actions.rfind("p" + std::to_string(100 + written_ - 1) + ".jpg"));
}

// Cancel keeps the window: the run goes on to its end and nothing is saved.
TEST_F(CloseDuringRunTest, AnsweredCancelLetsTheRunFinish) {
  answer_ = platform::Answer::Cancel;
  RunAndCloseMidway();
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_FALSE(TerminateRequested());
  EXPECT_FALSE(IsBusy());
  EXPECT_EQ(written_, kPictures);
  ExpectWholeThumbnailsOfTheFirstPictures();
  EXPECT_FALSE(fs::exists(dir_ / "Galvora.ini"));
}

TEST_F(AppTest, ResetErasesInsteadOfSaving) {
  StartProgram();
  mainWindow->close();  // a first use leaves settings and an error log
  StopProgram();
  const std::string errorLog = ReadFile((dir_ / "Logs" / "Error.LOG").string());
  StartProgram();
  optionsWindow->qualityEdit->SetValue(77);
  optionsWindow->resetButton->click();
  EXPECT_TRUE(ResetRequested);
  mainWindow->close();
  const std::string ini = ReadFile((dir_ / "Galvora.ini").string());
  EXPECT_NE(ini.find("[Language statut]"), std::string::npos);
  EXPECT_EQ(ini.find("[save pref geneneration]"), std::string::npos);
  EXPECT_EQ(ini.find("77"), std::string::npos);
  EXPECT_EQ(ReadFile((dir_ / "Logs" / "Error.LOG").string()), errorLog);
}

TEST_F(AppTest, SaveRefusedShowsTheErrorOnceAndStillCloses) {
  StartProgram();
  // A folder where the settings file should be: the system refuses the write.
  fs::create_directories(dir_ / "Galvora.ini" / "x");
  messages_.clear();
  const int frees = SystemImageListFrees;
  mainWindow->close();
  EXPECT_TRUE(TerminateRequested());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Unable to write to " + (dir_ / "Galvora.ini").string());
  EXPECT_EQ(messages_[0].icon, platform::Icon::Error);
  EXPECT_EQ(SystemSmallImages, nullptr);  // the closing went to its end
  EXPECT_EQ(SystemImageListFrees, frees + 1);
}

// Cancel and Close share one place on the main window: a click meant for
// Cancel that reaches the window as a run ends must not close the program.
class CancelCloseRaceTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    platform::SetTickSource([this] { return now_.load(); });
    QCursor::setPos(0, 0);  // away from the window, whatever the last test left
  }
  // A real thumbnail run; `duringRun` is called once it is under way.
  void RunThumbnails(const std::function<void()>& duringRun) {
    StartProgram();
    const std::string folder = MakeFolder("race");
    for (int i = 0; i < 3; ++i) WriteJpeg(folder + "p" + std::to_string(i) + ".jpg", 64, 48);
    optionsWindow->folderTree->SetSelectedPath(folder);
    bool ended = false;
    StartWindowRun(false, [&](const RunResult&) { ended = true; });
    duringRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
    ASSERT_FALSE(IsBusy());
    ASSERT_EQ(mainWindow->writtenCountLabel->text().toInt(), 3);
  }
  // Mouse events reach the window as the window system sends them: to the
  // control under the pointer, or to the one that took the press.
  void Mouse(QTest::MouseAction action) {
    const QPoint place =
        mainWindow->closeButton->mapTo(mainWindow, mainWindow->closeButton->rect().center());
    QTest::mouseEvent(action, mainWindow->windowHandle(), Qt::LeftButton, {}, place);
  }
  // The pointer moves to the button's place, or away from it, as the window
  // system moves it.
  void PointerOnButton() { PointerTo(mainWindow->closeButton->rect().center()); }
  void PointerAway() { PointerTo(mainWindow->closeButton->rect().bottomRight() + QPoint(40, 40)); }
  void PointerTo(QPoint inButton) {
    QCursor::setPos(mainWindow->closeButton->mapToGlobal(inButton));
    QCoreApplication::processEvents();
  }
  bool Closed() const { return TerminateRequested(); }
  std::atomic<std::uint32_t> now_ = 50000;  // read by the run's thread too
};

TEST_F(CancelCloseRaceTest, PressBegunDuringTheRunNeverCloses) {
  bool pressedCancel = false;
  RunThumbnails([&] {
    Mouse(QTest::MousePress);
    pressedCancel = mainWindow->cancelButton->isVisible() && mainWindow->cancelButton->isDown();
  });
  ASSERT_TRUE(pressedCancel);
  now_ += 5000;  // held long after the run ended
  Mouse(QTest::MouseRelease);
  EXPECT_FALSE(Closed());
  // A click of its own on Close then closes.
  Mouse(QTest::MouseClick);
  EXPECT_TRUE(Closed());
}

// People are slower than a second: the pointer still resting where Cancel
// was, a click long after the run does not close; once the pointer has left
// the button and come back, it does. Keys count once the first second is over.
TEST_F(CancelCloseRaceTest, LateClickWithThePointerRestingOnCancelNeverCloses) {
  RunThumbnails([this] { PointerOnButton(); });
  for (const std::uint32_t after : {1500u, 2500u, 60000u}) {
    now_ = 50000 + after;
    Mouse(QTest::MouseClick);
    EXPECT_FALSE(Closed()) << after;
    Mouse(QTest::MouseDClick);
    EXPECT_FALSE(Closed()) << after;
  }
  PointerAway();
  PointerOnButton();
  Mouse(QTest::MouseClick);
  EXPECT_TRUE(Closed());
}

TEST_F(CancelCloseRaceTest, KeyAfterTheFirstSecondClosesWhereverThePointerRests) {
  RunThumbnails([this] { PointerOnButton(); });
  now_ = 51000;
  QTest::keyClick(mainWindow->closeButton, Qt::Key_Space);
  EXPECT_TRUE(Closed());
}

TEST_F(CancelCloseRaceTest, PointerComingFromElsewhereAfterTheRunCloses) {
  RunThumbnails([this] { PointerAway(); });
  now_ = 52500;
  PointerOnButton();
  Mouse(QTest::MouseClick);
  EXPECT_TRUE(Closed());
}

TEST_F(CancelCloseRaceTest, ClickInTheFirstSecondAfterTheRunNeverCloses) {
  RunThumbnails([] {});
  for (const std::uint32_t after : {0u, 400u, 999u}) {
    now_ = 50000 + after;
    Mouse(QTest::MouseClick);
    EXPECT_FALSE(Closed()) << after;
    Mouse(QTest::MouseDClick);
    EXPECT_FALSE(Closed()) << after;
    QTest::keyClick(mainWindow->closeButton, Qt::Key_Space);
    EXPECT_FALSE(Closed()) << after;
  }
  now_ = 51000;
  Mouse(QTest::MouseClick);
  EXPECT_TRUE(Closed());
}
