// The program writes nothing in the user's home folder outside its own
// places, the toolkit's dialogs included (they keep a settings file of their
// own when they close, even when cancelled).
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/settingsplace.h"
#include "platform/userfolders.h"
#include "tests/app/app_fixture.h"
#include "tests/desktop/desktop.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"

namespace fs = std::filesystem;

namespace {

// Every file and folder under root, relative to it.
std::vector<std::string> Contents(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    found.push_back(fs::relative(entry.path(), root).string());
  }
  return found;
}

void EmptyFolder(const fs::path& root) {
  for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
}

class HomeTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_EQ(Contents(DesktopHome()), std::vector<std::string>());
    InstallLanguages();
    // The dialogs are the toolkit's own, shown for real; no Pictures folder,
    // so a run asks for its folder.
    platform::SetFolderHandler({});
    platform::SetColorHandler({});
    platform::SetUserFolders(DesktopHome().string(), "");
  }
  void TearDown() override {
    AppTest::TearDown();
    EmptyFolder(DesktopHome());
  }

  // Does what the user does: opens the dialog with `open`, then presses
  // Escape in it. Returns the class of the dialog that was shown.
  std::string CancelDialogOf(const std::function<void()>& open) {
    std::string shown;
    QTimer::singleShot(0, [&] {
      (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
      if (QWidget* dialog = QApplication::activeModalWidget()) {
        shown = dialog->metaObject()->className();
        QTest::keyClick(dialog, Qt::Key_Escape);
      }
    });
    open();
    return shown;
  }

  // A folder chooser and a colour dialog, each cancelled, then the program closed.
  void UseTheDialogs() {
    StartProgram();
    ASSERT_TRUE(WaitActive(mainWindow));
    EXPECT_EQ(
        CancelDialogOf([] { QTest::mouseClick(mainWindow->makeThumbnailsButton, Qt::LeftButton); }),
        "QFileDialog");
    mainWindow->optionsAction->trigger();
    EXPECT_EQ(
        CancelDialogOf([] { QTest::mouseClick(optionsWindow->backgroundButton, Qt::LeftButton); }),
        "QColorDialog");
    optionsWindow->close();
    StopProgram();
  }
};

TEST_F(HomeTest, APortableCopyWritesNothingInTheHomeFolder) {
  UseTheDialogs();
  EXPECT_EQ(Contents(DesktopHome()), std::vector<std::string>());
  EXPECT_TRUE(fs::exists(dir_ / "Galvora.ini")) << "the settings stay beside the program";
}

TEST_F(HomeTest, AnInstalledCopyWritesOnlyInItsOwnFolders) {
  platform::SetWritableCheck([](const std::string&) { return false; });
  UseTheDialogs();
  for (const std::string& path : Contents(DesktopHome())) {
    const bool ours = path == ".config" || path.rfind(".config/Galvora", 0) == 0 ||
                      path == ".local" || path == ".local/state" ||
                      path.rfind(".local/state/Galvora", 0) == 0;
    EXPECT_TRUE(ours) << path;
  }
  EXPECT_TRUE(fs::exists(DesktopHome() / ".config/Galvora/Galvora.ini"));
}

}  // namespace
