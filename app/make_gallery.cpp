// Makes the thumbnails and pages of one folder with the program's own runs,
// its windows created offscreen with their default settings (and every
// picture type ticked), or with a number of pictures per page and a page title.
// For scripts that check what a gallery looks like.
//   make_gallery FOLDER [PICTURES_PER_PAGE [TITLE]]
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/Startup.h"
#include "platform/appdir.h"
#include "platform/dialogs.h"
#include "platform/widgets.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunWindows.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s FOLDER [PICTURES_PER_PAGE [TITLE]]\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // A program folder of its own, so no settings of a real installation are touched.
  const auto home = std::filesystem::temp_directory_path() / "make_gallery";
  std::filesystem::create_directories(home);
  platform::SetProgramFolder(home.string());
  platform::SetMessageHandler([](const platform::MessageRequest&) { return platform::Answer::Ok; });
  if (!CreateApplicationWindows()) return 1;
  auto* types = optionsWindow->typeList;
  for (int i = 0; i < types->RowCount(); ++i) types->SetChecked(i, true);
  optionsWindow->folderTree->SetSelectedPath(argv[1]);
  if (argc > 2) optionsWindow->picturesPerPageEdit->SetValue(std::atoi(argv[2]));
  if (argc > 3) optionsWindow->pageTitleEdit->setText(QString::fromUtf8(argv[3]));
  const RunResult thumbnails = GenerateThumbnails();
  const RunResult pages = GenerateHtmlPages();
  std::printf("%d thumbnails, %d pages, %d errors\n", thumbnails.counters.written,
              pages.counters.written, thumbnails.counters.errors + pages.counters.errors);
  DestroyApplicationWindows();
  std::filesystem::remove_all(home);
  return 0;
}
