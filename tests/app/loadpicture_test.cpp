// Picture dispatch: which reader reads what, and which failures are reported.
#include <filesystem>

#include "generation/Pictures.h"
#include "i18n/Languages.h"
#include "tests/app/app_fixture.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/RunState.h"

namespace fs = std::filesystem;

// Fixture that starts the program and gives each test its own folder of picture files.
class LoadPictureTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    StartProgram();
    folder_ = MakeFolder("load");
  }
  // Loads one file from the test folder and turns the failure reason into text through the loaded
  // language texts. reason_ is rewritten on every call and is empty when the picture loads.
  bool Load(const std::string& name) {
    formats::Reason why;
    const bool loaded = LoadPicture(folder_ + name, bitmap_, why);
    reason_ = formats::ReasonText(why, [](int key) { return Text(key); });
    return loaded;
  }
  TWorkBitmap bitmap_;
  std::string reason_;
  std::string folder_;
};

// Loading reports nothing itself: the run counts and logs every picture that
// gives no thumbnail, with the reason given here.
TEST_F(LoadPictureTest, DispatchAndReasons) {
  // "PHOTO.JPG" loads even though FindSupportedFile(".JPG") returns -1, so dispatch does not
  // depend on the extension's case.
  WriteJpeg(folder_ + "PHOTO.JPG", 64, 48);
  WriteJpeg(folder_ + "photo.jfif", 64, 48);
  WriteJpeg(folder_ + "photo.jpe", 64, 48);
  WritePng(folder_ + "pic.png", 30, 20);
  WriteFile(folder_ + "bad.bmp", "BM damaged");
  WriteFile(folder_ + "bad.jpg", "\xFF\xD8 damaged");
  WriteFile(folder_ + "bad.gif", "GIF89a damaged");
  WriteFile(folder_ + "bad.png", "\x89PNG damaged");
  WriteFile(folder_ + "empty.jpg", "");
  WriteJpeg(folder_ + "whole.jpg", 640, 480);
  // The first 700 bytes of a 640×480 JPEG end before its first scan.
  WriteFile(folder_ + "cut.jpg", ReadFile(folder_ + "whole.jpg").substr(0, 700));
  WriteFile(folder_ + "a.xyz", "whatever");
  WriteFile(folder_ + "noextension", "whatever");
  // A plain-text PGM two pixels wide and one high.
  WriteFile(folder_ + "grey.pgm", "P2\n2 1\n255\n0 255\n");
  // A header claiming 30000 × 30000 pixels, beyond the pixel limit.
  WriteFile(folder_ + "huge.pgm", "P5\n30000 30000\n255\n");
  struct Case {
    const char* name;
    bool loads;
    int width;
    const char* reason;
  } cases[] = {
      {"PHOTO.JPG", true, 64, ""},
      {"photo.jfif", true, 64, ""},
      {"photo.jpe", true, 64, ""},
      {"pic.png", true, 30, ""},
      {"grey.pgm", true, 2, ""},
      {"bad.bmp", false, 0, "cut short inside the header"},
      {"bad.jpg", false, 0, "Premature end of JPEG file"},
      {"bad.png", false, 0, "no PNG signature"},
      {"empty.jpg", false, 0, "empty file"},
      {"cut.jpg", false, 0, "Premature end of JPEG file"},  // cut before its first scan was read
      {"huge.pgm", false, 0, "declares 30000 × 30000 pixels, over the limit of 400000000 pixels"},
      {"a.xyz", false, 0, "not a picture type that Galvora reads"},
      {"noextension", false, 0, "not a picture type that Galvora reads"},
      {"missing.jpg", false, 0, "cannot be read: No such file or directory"},
  };
  for (const auto& c : cases) {
    // Both values are reset, so a stale size or reason from the previous case cannot pass for this
    // one.
    bitmap_ = TWorkBitmap{};
    reason_ = "left over";
    EXPECT_EQ(Load(c.name), c.loads) << c.name;
    if (c.loads) {
      EXPECT_EQ(bitmap_.Width(), c.width) << c.name;
      // Every picture that loads comes out as 24 bits per pixel, the grey PGM included.
      EXPECT_EQ(bitmap_.PixelFormat, 24) << c.name;
    }
    EXPECT_EQ(reason_, c.reason) << c.name;
  }
  EXPECT_FALSE(Load("bad.gif"));  // the GIF library says no more than that
  // Loading by itself counts no error and logs nothing.
  EXPECT_EQ(mainWindow->errorCountLabel->text(), "0");
  EXPECT_EQ(logWindow->errorLog->count(), 0);
}

TEST_F(LoadPictureTest, ExternalTypesAreReadLikeTheOthers) {
  // A P3 PPM two pixels wide, read through the same entry point.
  WriteFile(folder_ + "pic.pnm", "P3\n2 1\n255\n255 0 0 0 0 255\n");
  EXPECT_TRUE(Load("pic.pnm"));
  EXPECT_EQ(bitmap_.Width(), 2);
  WriteFile(folder_ + "bad.ras", "damaged");
  EXPECT_FALSE(Load("bad.ras"));
}

// When the ratio is kept, the width fills the target and the height follows it: 640×480 gives 100
// × 480 / 640 = 75, and 3000×2000 gives 66 with the fraction dropped. Without the ratio, the
// target size is taken as it is, even when enlarging 50×40.
TEST_F(LoadPictureTest, ResizeBitmapSizes) {
  struct Case {
    int w, h, target;
    bool keep;
    int ew, eh;
  } cases[] = {{640, 480, 100, true, 100, 75},
               {3000, 2000, 100, true, 100, 66},
               {1000, 300, 100, true, 100, 29},
               {640, 480, 100, false, 100, 100},
               {50, 40, 100, false, 100, 100}};
  for (const auto& c : cases) {
    TWorkBitmap b;
    ASSERT_TRUE(b.Pixels.Allocate(c.w, c.h, 3, 90));
    ResizeBitmap(b, c.target, c.target, c.keep);
    EXPECT_EQ(b.Width(), c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(b.Height(), c.eh) << c.w << "x" << c.h;
  }
  // Enlarged without the ratio: what lies beyond the old size stays white.
  TWorkBitmap small;
  // Filled with 0, so after enlargement the old area reads 0 and the added area reads white, 255.
  ASSERT_TRUE(small.Pixels.Allocate(50, 40, 3, 0));
  ResizeBitmap(small, 100, 100, false);
  EXPECT_EQ(small.Pixels.Row(10)[10 * 3], 0);
  EXPECT_EQ(small.Pixels.Row(90)[90 * 3], 255);
  // A reduced decode gives the same sizes as a full one.
  WriteJpeg(folder_ + "big.jpg", 3000, 2000);
  TWorkBitmap full, reduced;
  // ReduceToWidth lets the decoder return fewer pixels, while Width() still reports the picture's
  // full width.
  reduced.ReduceToWidth = 100;
  formats::Reason why;
  ASSERT_TRUE(LoadPicture(folder_ + "big.jpg", full, why));
  ASSERT_TRUE(LoadPicture(folder_ + "big.jpg", reduced, why));
  EXPECT_LT(reduced.Pixels.width, full.Pixels.width);
  EXPECT_EQ(reduced.Width(), full.Width());
  ResizeBitmap(full, 100, 100, true);
  ResizeBitmap(reduced, 100, 100, true);
  EXPECT_EQ(reduced.Height(), full.Height());
  // A bitmap of height 0 has no ratio: the caller gets an error.
  TWorkBitmap empty;
  // With height 0 the ratio cannot be computed, and a domain_error is thrown.
  EXPECT_THROW(ResizeBitmap(empty, 100, 100, true), std::domain_error);
}

TEST(SupportedTypes, TableLookups) {
  // The table has 63 entries; the lookups pin the indices of selected extensions.
  EXPECT_EQ(SupportedFiles.size(), 63u);
  EXPECT_EQ(FindSupportedFile(".jpg"), 1);
  EXPECT_EQ(FindSupportedFile(".ras"), 52);
  EXPECT_EQ(FindSupportedFile(".webp"), 53);
  EXPECT_EQ(FindSupportedFile(".heic"), 54);
  EXPECT_EQ(FindSupportedFile(".heif"), 55);
  EXPECT_EQ(FindSupportedFile(".avif"), 56);
  EXPECT_EQ(FindSupportedFile(".mp4"), 57);
  EXPECT_EQ(FindSupportedFile(".avi"), 63);
  EXPECT_TRUE(IsInternalType(".webm"));
  EXPECT_TRUE(IsInternalType(".avif"));
  EXPECT_EQ(FindSupportedFile(".JPG"), -1);  // case-sensitive
  EXPECT_EQ(FindSupportedFile(""), -1);
  EXPECT_TRUE(IsInternalType(".rpf"));
  EXPECT_FALSE(IsExternalType(".rpf"));
  EXPECT_TRUE(IsExternalType(".wpg"));
  EXPECT_FALSE(IsInternalType(".xyz"));
  EXPECT_FALSE(IsExternalType(".xyz"));
}
