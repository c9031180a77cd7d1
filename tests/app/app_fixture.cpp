/*
 * Gives each app test a fresh temporary program folder and home, and routes the platform's message
 * boxes, colour and folder dialogs, shell opening and screen size to answers the fixture records.
 * TearDown destroys windows a test left up, restores the platform hooks and removes the folder.
 * The helpers make folders, files and gradient JPEG and PNG pictures for the tests.
 */
#include "tests/app/app_fixture.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <fstream>
#include <iterator>
#include <random>

#include "app/Startup.h"
#include "generation/formats/jpeg.h"
#include "i18n/Languages.h"
#include "platform/appdir.h"
#include "platform/settingsplace.h"
#include "platform/shell.h"
#include "platform/ticks.h"
#include "platform/userfolders.h"
#include "platform/widgets.h"
#include "settings/Settings.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"
#include "ui/RunWindows.h"

namespace fs = std::filesystem;

void AppTest::SetUpTestSuite() {
  // One QApplication serves the whole suite and is never deleted; the offscreen platform must be
  // set before it is constructed, so windows can be made without a display.
  if (QApplication::instance() == nullptr) {
    // Static, because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "galvora-tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    // Closing a test's last window must not end the application that later tests still need.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::SetupLook();
  }
}

void AppTest::SetUp() {
  std::random_device rd;
  // The random suffix keeps the folders of separate tests and runs apart.
  dir_ = fs::temp_directory_path() / ("galvora-test-" + std::to_string(rd()));
  fs::create_directories(dir_);
  platform::SetProgramFolder(dir_.string());
  // The user's folders are temporary ones: no test walks the real home, and
  // no XDG variable of the environment sends settings elsewhere.
  fs::create_directories(dir_ / "home" / "Pictures");
  platform::SetUserFolders((dir_ / "home").string(), (dir_ / "home" / "Pictures").string());
  platform::SetEnvironmentLookup([](const std::string&) { return std::string(); });
  // Each message box is recorded and answered with answer_, which a test sets before the box
  // appears.
  platform::SetMessageHandler([this](const platform::MessageRequest& r) {
    messages_.push_back(r);
    return answer_;
  });
  platform::SetColorHandler([this](std::uint32_t) { return colorAnswer_; });
  platform::SetFolderHandler([this](const std::string& caption) {
    folderCaptions_.push_back(caption);
    return folderAnswer_;
  });
  platform::SetShellOpenHandler([this](const std::string& t) { opened_.push_back(t); });
  platform::SetScreenSize({1024, 768});
  ResetTextTable();
  // These flags are global, so each test starts with them cleared.
  AbortRequested = false;
  ResetRequested = false;
}

void AppTest::TearDown() {
  // Windows still up when a test ends, because it never called StopProgram, are destroyed here.
  if (started_) DestroyApplicationWindows();
  started_ = false;
  // Deletes the objects queued with deleteLater before the next test starts.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The handlers capture this, so they are cleared before the fixture goes away.
  platform::SetMessageHandler({});
  platform::SetColorHandler({});
  platform::SetFolderHandler({});
  platform::SetUserFolders("", "");
  platform::SetShellOpenHandler({});
  platform::SetTickSource({});
  platform::SetScreenSize({});
  platform::SetWritableCheck({});
  platform::SetEnvironmentLookup({});
  while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  // A test may have left folders read-only.
  std::error_code ec;
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
  // Each folder gets its owner permissions back so remove_all can enter and empty it; errors land
  // in ec and are not thrown.
  for (auto it = fs::recursive_directory_iterator(dir_, ec); it != fs::end(it); it.increment(ec)) {
    if (it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(dir_, ec);
}

void AppTest::InstallLanguages() {
  fs::create_directories(dir_ / "Language");
  for (const char* f : {"English.ini", "French.ini"}) {
    fs::copy_file(fs::path(GALVORA_SOURCE_DIR) / "Language" / f, dir_ / "Language" / f,
                  fs::copy_options::overwrite_existing);
  }
}

void AppTest::StartProgram() {
  ASSERT_TRUE(CreateApplicationWindows());
  started_ = true;
}

void AppTest::StopProgram() {
  mainWindow->close();
  DestroyApplicationWindows();
  started_ = false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void AppTest::WaitForRun() {
  // Waits up to two minutes for the run to end; a run still going fails the test.
  ASSERT_TRUE(QTest::qWaitFor([] { return !WindowRunUnderWay(); }, 120000));
}

void AppTest::AddFolderToList(const std::string& folder) {
  // Goes through the shared model, so Changed is signalled when the list grows.
  ProgramSettings().Update([&](Settings& s) { AddPathToList(folder, s.folders); });
}

std::string AppTest::MakeFolder(const std::string& relative) {
  const fs::path p = dir_ / "pictures" / relative;
  fs::create_directories(p);
  std::string s = p.string();
  // Folders end with "/", as the folder list keeps them.
  if (s.back() != '/') s += '/';
  return s;
}

std::string AppTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void AppTest::WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

namespace {
formats::Image Gradient(int w, int h) {
  formats::Image img;
  img.Allocate(w, h, 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Red grows left to right and green top to bottom, with blue fixed; max(1, ...) keeps a
      // one-pixel side from dividing by zero. For w = 3, x = 0, 1, 2 give 0, 127, 255.
      img.Set(x, y, static_cast<std::uint8_t>(x * 255 / std::max(1, w - 1)),
              static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1)), 128);
    }
  }
  return img;
}
}  // namespace

void AppTest::WriteJpeg(const std::string& path, int w, int h, int quality) {
  fs::create_directories(fs::path(path).parent_path());
  std::string error;
  ASSERT_TRUE(formats::WriteJpegFile(Gradient(w, h), quality, path, &error)) << error;
}

void AppTest::WritePng(const std::string& path, int w, int h) {
  fs::create_directories(fs::path(path).parent_path());
  const formats::Image g = Gradient(w, h);
  // QImage wraps g's pixels without copying them, so g must outlive img; the stride gives the
  // bytes per row.
  QImage img(g.pixels.data(), w, h, static_cast<qsizetype>(g.Stride()), QImage::Format_RGB888);
  ASSERT_TRUE(img.save(QString::fromStdString(path), "PNG"));
}
