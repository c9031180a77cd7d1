// Entry of a desktop test program: a fresh home folder, the application on
// the display the environment names (with_desktop.sh's), then the tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <random>

#include "platform/widgets.h"
#include "tests/desktop/desktop.h"

namespace fs = std::filesystem;

namespace {
fs::path home;
}  // namespace

const fs::path& DesktopHome() { return home; }

bool WaitActive(QWidget* window) {
  return QTest::qWaitFor([&] { return window->isActiveWindow(); }, 10000);
}

bool WaitHidden(QWidget* window) {
  return QTest::qWaitFor([&] { return window->isHidden(); }, 10000);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (at build time) needs neither display nor home.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  std::random_device rd;
  home = fs::temp_directory_path() / ("galvora-home-" + std::to_string(rd()));
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
    unsetenv(name);
  int status = 1;
  {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::SetupLook();
    status = RUN_ALL_TESTS();
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  return status;
}
