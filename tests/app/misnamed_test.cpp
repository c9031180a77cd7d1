// Pictures named for another type than they hold are read by what they hold.
#include <filesystem>

#include "generation/formats/formats.h"
#include "tests/app/app_fixture.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunWindows.h"

namespace fs = std::filesystem;

namespace {

formats::Image ReadThumbnail(const std::string& path) {
  formats::Image image;
  formats::Source src;
  std::vector<std::uint8_t> bytes;
  src.path = path;
  if (formats::LoadFileBytes(path, bytes)) {
    src.data = bytes;
    formats::ReadFlattened(*formats::FindFormat(".jpg"), src, image);
  }
  return image;
}

// Counts entries that contain the text anywhere, not entries equal to it.
int LinesWith(QListWidget* log, const std::string& text) {
  int lines = 0;
  for (int i = 0; i < log->count(); ++i) {
    if (log->item(i)->text().toStdString().find(text) != std::string::npos) ++lines;
  }
  return lines;
}

}  // namespace

TEST_F(AppTest, MisnamedPicturesGetTheThumbnailOfWhatTheyHold) {
  InstallLanguages();
  StartProgram();
  const std::string root = MakeFolder("misnamed");
  const std::string fixtures = std::string(GALVORA_FIXTURES) + "/";
  struct Case {
    const char* fixture;  // the correctly named file
    const char* misnamed;
    const char* readAs;
  } cases[] = {
      {"png/palette-trns.png", "png as.jpg", "read as PNG, although named .jpg"},
      {"jpeg/progressive.jpg", "jpeg as.png", "read as JPEG, although named .png"},
      {"heif/quad.heic", "heic as.JPG", "read as HEIF, although named .JPG"},
      {"webp/lossy.webp", "webp as.jpg", "read as WebP, although named .jpg"},
      {"gif/interlaced.gif", "gif as.bmp", "read as GIF, although named .bmp"},
  };
  for (const Case& c : cases) {
    // Each fixture goes in twice, under its own name and under a wrong extension, so both
    // thumbnails come from the same bytes.
    fs::copy_file(fixtures + c.fixture, root + fs::path(c.fixture).filename().string());
    fs::copy_file(fixtures + c.fixture, root + c.misnamed);
  }
  auto* list = optionsWindow->typeList;
  // Every type is ticked so that the wrong extensions, the upper-case .JPG included, are all
  // picked up.
  for (int i = 0; i < list->RowCount(); ++i) list->SetChecked(i, true);
  optionsWindow->folderTree->SetSelectedPath(root);
  GenerateThumbnails();

  EXPECT_EQ(logWindow->errorLog->count(), 0);
  EXPECT_EQ(LinesWith(logWindow->actionLog, "Read by its content: "), std::size(cases));
  for (const Case& c : cases) {
    const std::string named = fs::path(c.fixture).filename().string();
    // A thumbnail sits at Smallprev/Small plus the full picture name plus .jpg, so "gif as.bmp"
    // gives "Smallgif as.bmp.jpg".
    const formats::Image right = ReadThumbnail(root + "Smallprev/Small" + named + ".jpg");
    const formats::Image misnamed = ReadThumbnail(root + "Smallprev/Small" + c.misnamed + ".jpg");
    ASSERT_GT(right.width, 0) << named;
    EXPECT_EQ(misnamed.width, right.width) << c.misnamed;
    EXPECT_EQ(misnamed.height, right.height) << c.misnamed;
    // Equal pixels show that the misnamed file was decoded as what it holds, not just sized alike.
    EXPECT_TRUE(misnamed.pixels == right.pixels) << c.misnamed;
    EXPECT_EQ(LinesWith(logWindow->actionLog,
                        "Read by its content: " + root + c.misnamed + " (" + c.readAs + ")"),
              1)
        << c.misnamed;
    // A correctly named picture is never reported as read by its content.
    EXPECT_EQ(LinesWith(logWindow->actionLog, "Read by its content: " + root + named), 0) << named;
  }
}
