// The thumbnail run, end to end.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <QAbstractItemModel>
#include <QImage>
#include <QTime>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <filesystem>

#include "generation/Collection.h"
#include "generation/Pictures.h"
#include "generation/formats/jpeg.h"
#include "i18n/Languages.h"
#include "platform/ticks.h"
#include "tests/app/app_fixture.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"
#include "ui/RunWindows.h"

namespace fs = std::filesystem;

namespace {

// Filled by Inspect from a thumbnail's header only; a file that cannot be opened leaves width and
// height at 0 and luma empty, so the size checks fail instead of the test stopping.
struct JpegFacts {
  int width = 0, height = 0;
  bool progressive = false;
  std::vector<unsigned> luma;  // first quantization table, natural order
};

// Reads the header through libjpeg without decoding any pixels, then copies the size, the
// progressive flag and the 64 entries of quantization table 0 before closing the file.
JpegFacts Inspect(const std::string& path) {
  JpegFacts f;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return f;
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, file);
  jpeg_read_header(&d, TRUE);
  f.width = static_cast<int>(d.image_width);
  f.height = static_cast<int>(d.image_height);
  f.progressive = d.progressive_mode;
  // A file without table 0 leaves luma empty, which then differs from any table LibjpegLuma
  // returns.
  if (d.quant_tbl_ptrs[0]) {
    for (int i = 0; i < 64; ++i) f.luma.push_back(d.quant_tbl_ptrs[0]->quantval[i]);
  }
  jpeg_destroy_decompress(&d);
  std::fclose(file);
  return f;
}

// Builds the luminance table libjpeg itself would use at this quality, without compressing
// anything: the defaults, then the quality scaling. If a thumbnail's table equals it, the writer
// used libjpeg's standard tables at that quality.
std::vector<unsigned> LibjpegLuma(int quality) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  c.in_color_space = JCS_RGB;
  c.input_components = 3;
  jpeg_set_defaults(&c);
  // force_baseline TRUE keeps every entry within 1..255, as a baseline-compatible table needs.
  jpeg_set_quality(&c, quality, TRUE);
  std::vector<unsigned> v;
  for (int i = 0; i < 64; ++i) v.push_back(c.quant_tbl_ptrs[0]->quantval[i]);
  jpeg_destroy_compress(&c);
  return v;
}

}  // namespace

// Each test starts with the languages installed, the program started and a fresh "photos" folder
// selected in the options folder tree.
class ThumbnailTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    InstallLanguages();
    StartProgram();
    // Names are appended to folder_ directly, so it ends with a separator.
    folder_ = MakeFolder("photos");
    optionsWindow->folderTree->SetSelectedPath(folder_);
  }
  // The thumbnail keeps the picture's full name and adds ".jpg": "a.jpg" becomes
  // "Smallprev/Smalla.jpg.jpg".
  std::string Thumb(const std::string& name) { return folder_ + "Smallprev/Small" + name + ".jpg"; }
  std::string folder_;
};

// The default width here is 100: 640×480 gives 100×75 (480·100/640), 3000×2000 gives 100×66 with
// the fraction dropped, and 80×600, already narrower, keeps its size.
TEST_F(ThumbnailTest, SizesFollowTheWidthAndRatio) {
  WriteJpeg(folder_ + "wide.jpg", 640, 480);
  WriteJpeg(folder_ + "big.jpg", 3000, 2000);
  WriteJpeg(folder_ + "thin.jpg", 80, 600);
  WriteJpeg(folder_ + "strip.jpg", 1000, 300);
  GenerateThumbnails();
  struct Case {
    const char* name;
    int w, h;
  } cases[] = {
      {"wide.jpg", 100, 75}, {"big.jpg", 100, 66}, {"thin.jpg", 80, 600}, {"strip.jpg", 100, 29}};
  for (const auto& c : cases) {
    const JpegFacts f = Inspect(Thumb(c.name));
    EXPECT_EQ(f.width, c.w) << c.name;
    EXPECT_EQ(f.height, c.h) << c.name;
    EXPECT_TRUE(f.progressive) << c.name;
    // Every thumbnail must match libjpeg's table at quality 50, the quality used when none is
    // chosen.
    EXPECT_EQ(f.luma, LibjpegLuma(50)) << c.name;
  }
  EXPECT_EQ(mainWindow->totalCountLabel->text(), "4");
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "4");
  EXPECT_EQ(mainWindow->handledCountLabel->text(), "4");
  EXPECT_EQ(logWindow->actionLog->count(), 1 + 4);
  EXPECT_NE(logWindow->actionLog->item(1)->text().toStdString().find(": File written: " + folder_),
            std::string::npos);
  // After the run the program is idle again, with the gauge and the search animation hidden.
  EXPECT_FALSE(IsBusy());
  EXPECT_TRUE(mainWindow->progressGauge->isHidden());
  EXPECT_TRUE(mainWindow->searchAnimation->isHidden());
}

// Without the ratio both sides take the width, so 640×480 becomes 100×100, and the table follows
// the quality set here.
TEST_F(ThumbnailTest, WithoutRatioASquareAndTheChosenQuality) {
  WriteJpeg(folder_ + "wide.jpg", 640, 480);
  optionsWindow->keepRatioBox->setChecked(false);
  optionsWindow->qualityEdit->SetValue(75);
  GenerateThumbnails();
  const JpegFacts f = Inspect(Thumb("wide.jpg"));
  EXPECT_EQ(f.width, 100);
  EXPECT_EQ(f.height, 100);
  EXPECT_EQ(f.luma, LibjpegLuma(75));
}

// One-pixel stripes shrunk from 400 to 100 columns: each thumbnail pixel covers two black and two
// white columns and averages near 128, whereas picking single pixels would give 0 or 255, far
// outside the tolerance of 20.
TEST_F(ThumbnailTest, ThumbnailsAreAveragedNotSampled) {
  // Alternate black and white columns: an averaging reduction gives grey.
  QImage stripes(400, 100, QImage::Format_RGB888);
  for (int x = 0; x < 400; ++x) {
    for (int y = 0; y < 100; ++y) stripes.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
  }
  ASSERT_TRUE(stripes.save(QString::fromStdString(folder_ + "stripes.png")));
  optionsWindow->typeList->SetChecked(10, true);  // .png
  GenerateThumbnails();
  QImage thumb(QString::fromStdString(Thumb("stripes.png")));
  ASSERT_EQ(thumb.width(), 100);
  // The thumbnail is 100×25 (100·100/400), so row 12 is its middle.
  const int grey = qGray(thumb.pixel(50, 12));
  EXPECT_NEAR(grey, 128, 20);
}

TEST_F(ThumbnailTest, UpdateOnlyLeavesExistingThumbnails) {
  WriteJpeg(folder_ + "a.jpg", 300, 200);
  WriteJpeg(folder_ + "b.jpg", 300, 200);
  GenerateThumbnails();
  // The write time and log length from the first run are the baseline that update-only must leave
  // unchanged.
  const auto before = fs::last_write_time(Thumb("a.jpg"));
  const int lines = logWindow->actionLog->count();
  // Both pictures are handled again, but their thumbnails already exist, so nothing is written or
  // logged.
  mainWindow->updateOnlyRadio->setChecked(true);
  GenerateThumbnails();
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "0");
  EXPECT_EQ(mainWindow->handledCountLabel->text(), "2");
  EXPECT_EQ(logWindow->actionLog->count(), lines);
  EXPECT_EQ(fs::last_write_time(Thumb("a.jpg")), before);
  // Recreate all writes them again, each with its line.
  mainWindow->recreateAllRadio->setChecked(true);
  // Recreate all rewrites both thumbnails and logs one line for each.
  GenerateThumbnails();
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "2");
  EXPECT_EQ(logWindow->actionLog->count(), lines + 2);
}

// Only a folder named exactly "Smallprev" is taken for a thumbnail folder; "smallprev" holds
// pictures and gets its own Smallprev.
TEST_F(ThumbnailTest, ThumbnailFoldersAreSkippedByExactName) {
  WriteJpeg(folder_ + "a.jpg", 300, 200);
  GenerateThumbnails();
  WriteJpeg(folder_ + "smallprev/b.jpg", 300, 200);  // differs in case: a picture folder
  GenerateThumbnails();  // the thumbnail of a.jpg is collected again, and skipped
  // No nested Smallprev shows that the first run's thumbnail folder was not treated as pictures.
  EXPECT_FALSE(fs::exists(folder_ + "Smallprev/Smallprev"));
  EXPECT_TRUE(fs::exists(folder_ + "smallprev/Smallprev/Smallb.jpg.jpg"));
  // The skipped thumbnail is no work of the run: two pictures, both handled.
  EXPECT_EQ(mainWindow->totalCountLabel->text(), "2");
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "2");
  EXPECT_EQ(mainWindow->handledCountLabel->text(), "2");
}

// Thumbnail names keep the extension, so beach.jpg and beach.png do not overwrite each other.
TEST_F(ThumbnailTest, SameNameDifferentTypeGetsTwoThumbnails) {
  WriteJpeg(folder_ + "beach.jpg", 300, 200);
  WritePng(folder_ + "beach.png", 300, 200);
  optionsWindow->typeList->SetChecked(10, true);  // .png
  GenerateThumbnails();
  EXPECT_TRUE(fs::exists(Thumb("beach.jpg")));
  EXPECT_TRUE(fs::exists(Thumb("beach.png")));
}

TEST_F(ThumbnailTest, EmptyFolderEndsAtOnce) {
  GenerateThumbnails();
  EXPECT_EQ(mainWindow->totalCountLabel->text(), "0");
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "0");
  EXPECT_FALSE(IsBusy());
}

// The run is cancelled after its first thumbnail. Handled must equal written, and the files
// present must be exactly the first `written` of the list.
TEST_F(ThumbnailTest, CancelStopsDispatchingAndFinishesThePicturesInFlight) {
  // Pictures large enough that the run is still under way when the window
  // sees its first line.
  constexpr int kPictures = 40;
  for (int i = 0; i < kPictures; ++i) {
    WriteJpeg(folder_ + "p" + std::to_string(100 + i) + ".jpg", 1600, 1200);
  }
  // The click arrives once the first thumbnail is logged.
  QObject::connect(logWindow->actionLog->model(), &QAbstractItemModel::rowsInserted, [] {
    // rowsInserted fires for each log line; more than one line means a thumbnail was logged, and
    // IsBusy keeps a late line from clicking after the run has ended.
    if (logWindow->actionLog->count() > 1 && IsBusy()) mainWindow->cancelButton->click();
  });
  GenerateThumbnails();
  const int written = mainWindow->writtenCountLabel->text().toInt();
  EXPECT_GE(written, 1);
  EXPECT_LT(written, kPictures);
  EXPECT_EQ(mainWindow->handledCountLabel->text(), mainWindow->writtenCountLabel->text());
  // The pictures made are the first ones of the list, each finished.
  for (int i = 0; i < kPictures; ++i) {
    // Names p100..p139 all have three digits, so name order equals number order: with written = 5,
    // exactly p100..p104 must exist.
    EXPECT_EQ(fs::exists(Thumb("p" + std::to_string(100 + i) + ".jpg")), i < written) << i;
  }
  EXPECT_FALSE(IsBusy());
}

// The tick source raises the abort flag on its first call, which comes once the collection ends:
// all 3 pictures are counted, none handled.
TEST_F(ThumbnailTest, CancelDuringTheCollectionHandlesNothing) {
  for (int i = 0; i < 3; ++i) WriteJpeg(folder_ + "p" + std::to_string(i) + ".jpg", 300, 200);
  // Cancel arrives as the collection ends: the run looks at the clock first then.
  platform::SetTickSource([] {
    AbortRequested = true;
    return 0u;
  });
  GenerateThumbnails();
  EXPECT_EQ(mainWindow->totalCountLabel->text(), "3");
  EXPECT_EQ(mainWindow->handledCountLabel->text(), "0");
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "0");
}

TEST_F(ThumbnailTest, AThumbnailThatCannotBeWrittenIsCountedAndTheRunGoesOn) {
  WriteJpeg(folder_ + "a.jpg", 300, 200);
  WriteJpeg(folder_ + "sub/b.jpg", 300, 200);
  // A plain file takes the thumbnail folder's name, so a.jpg's thumbnail cannot be written while
  // sub/b.jpg's can.
  WriteFile(folder_ + "Smallprev", "a file where the thumbnail folder should be");
  GenerateThumbnails();
  EXPECT_EQ(mainWindow->errorCountLabel->text(), "1");
  ASSERT_EQ(logWindow->errorLog->count(), 1);
  // The folder is named, with why: not the picture, which is fine.
  EXPECT_NE(logWindow->errorLog->item(0)->text().toStdString().find(folder_ +
                                                                    "Smallprev: not a directory"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(folder_ + "sub/Smallprev/Smallb.jpg.jpg"));
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "1");
  EXPECT_FALSE(IsBusy());
  // No half-written file is left beside the folder.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(folder_)) {
    (void)e;
    ++entries;
  }
  // The three entries are a.jpg, sub and the blocking file, so nothing else was left in the
  // folder.
  EXPECT_EQ(entries, 3);
}

// Two damaged pictures in each of two runs give 4: the error count and the error log both carry
// across runs.
TEST_F(ThumbnailTest, DamagedPicturesCountAcrossRuns) {
  WriteFile(folder_ + "bad.bmp", "BM not really a bitmap");
  WriteFile(folder_ + "bad.jpg", "\xFF\xD8\xFF garbage");
  optionsWindow->typeList->SetChecked(4, true);  // .bmp
  GenerateThumbnails();
  GenerateThumbnails();
  EXPECT_EQ(mainWindow->errorCountLabel->text(), "4");
  EXPECT_EQ(logWindow->errorLog->count(), 4);
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "0");
}

// Every picture that gives no thumbnail is counted and named in the error
// log with its reason; the good ones get their thumbnails.
TEST_F(ThumbnailTest, PicturesWithoutThumbnailAreCountedAndLogged) {
  // A name with accents and spaces must still get its thumbnail.
  WriteJpeg(folder_ + "été à la plage.jpg", 640, 480);
  WritePng(folder_ + "good.png", 300, 200);
  // Deterministic bytes that no reader accepts, reused below for the .jpg and the .tga.
  std::string noise(3000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<char>((i * 7919 + 13) % 251);
  WriteFile(folder_ + "random.jpg", noise);
  WritePng(folder_ + "whole.png", 300, 200);
  // The first 120 bytes of a 715-byte PNG; whole.png is removed next so only the cut copy is a
  // picture of the run.
  WriteFile(folder_ + "cut.png", ReadFile(folder_ + "whole.png").substr(0, 120));
  fs::remove(folder_ + "whole.png");
  WriteFile(folder_ + "empty.gif", "");
  WriteFile(folder_ + "random.tga", noise);
  for (int row : {10, 9, 15}) optionsWindow->typeList->SetChecked(row, true);  // png gif tga
  GenerateThumbnails();
  EXPECT_TRUE(fs::exists(Thumb("été à la plage.jpg")));
  EXPECT_TRUE(fs::exists(Thumb("good.png")));
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "2");
  EXPECT_EQ(mainWindow->errorCountLabel->text(), "4");
  // Each expected error line is this language text, then the folder and the name, with its reason
  // in parentheses where one is checked.
  const std::string text = Text(11001) + folder_;
  StopProgram();  // the closing steps write the logs
  const std::string log = ReadFile(ProgramDir() + "Logs/Error.LOG");
  for (const std::string& line : {text + "random.jpg (Not a JPEG file: starts with 0x0d 0x97)",
                                  text + "cut.png (cut short after 120 of 715 bytes)",
                                  text + "empty.gif (empty file)", text + "random.tga"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST_F(ThumbnailTest, StatisticsOfASinglePicture) {
  WriteJpeg(folder_ + "a.jpg", 300, 200);
  std::atomic<std::uint32_t> now = 5000;  // read by the run's thread too
  // Each read of the clock advances it by 10 ms; the value is atomic because the run's thread
  // reads it too.
  platform::SetTickSource([&] { return now += 10; });
  // Placeholder texts show which labels the run rewrites and which it leaves.
  mainWindow->averageTimeLabel->setText("7");
  mainWindow->lastTimeLabel->setText("x");
  GenerateThumbnails();
  EXPECT_NE(mainWindow->lastTimeLabel->text(), "x");  // the picture's own time, often 0 ms
  EXPECT_TRUE(QTime::fromString(mainWindow->startTickLabel->text(), "HH:mm:ss").isValid());
  EXPECT_EQ(mainWindow->averageTimeLabel->text(), "7");  // not updated after the last file
  EXPECT_EQ(mainWindow->remainingLabel->text(), "0 h 0 min 0 s");
  // With the statistics off for the whole run only the start time changes.
  mainWindow->statisticsBox->setChecked(false);
  // With the statistics off, the last time keeps its placeholder and only the start time is set.
  mainWindow->lastTimeLabel->setText("x");
  mainWindow->startTickLabel->setText("x");
  GenerateThumbnails();
  EXPECT_EQ(mainWindow->lastTimeLabel->text(), "x");
  EXPECT_TRUE(QTime::fromString(mainWindow->startTickLabel->text(), "HH:mm:ss").isValid());
}

TEST_F(ThumbnailTest, PreviewShowsTheLastThumbnail) {
  WriteJpeg(folder_ + "a.jpg", 640, 480);
  mainWindow->previewBox->setChecked(true);
  GenerateThumbnails();
  // The preview holds the last thumbnail made, 100×75 from the 640×480 picture.
  EXPECT_EQ(mainWindow->previewImage->pixmap().size(), QSize(100, 75));
}
