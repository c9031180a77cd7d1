// The gallery style through the engine: previews and 2x thumbnails from one
// decode, nothing private in what is published, captions and dates read from
// the pictures, and the pages with their albums, paths back and links.
#include "generation/Gallery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "generation/Collection.h"
#include "generation/FixedRunSettings.h"
#include "generation/Generation.h"
#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"
#include "generation/formats/metadata.h"

namespace fs = std::filesystem;

namespace {

// Settings shared by every gallery test. It matches three picture types, uses gallery style with
// two workers and 400-pixel previews, and sets the title "Holidays", which subfolder pages show as
// the first link of their path back.
class GallerySettings : public FixedRunSettings {
 public:
  GallerySettings() {
    masks = {"*.jpg", "*.png", "*.tif"};
    galleryStyle = true;
    workers = 2;
    previewSize = 400;
    pageTitle = "Holidays";
  }
  // Gives fixed texts for the keys these pages are checked against. Any other key comes back as
  // "text " followed by the key, so an unlisted key still shows up in a page, for example as "text
  // 11306" in the path navigation's aria-label.
  std::string LanguageText(int key) override {
    switch (key) {
      case 11300:
        return "en";
      case 11301:
        return "Albums";
      case 11302:
        return "1 picture";
      case 11303:
        return "%1 pictures";
      case 11304:
        return "Original";
      case 11060:
        return "Previous";
      case 11061:
        return "Next";
      case 11062:
        return "Page";
      default:
        return "text " + std::to_string(key);
    }
  }
};

// Records what a run reports: the subjects of error and action lines, and the counters from the
// latest ShowCounters call, which the tests read after a run ends. AbortRequested always answers
// false, so every run goes to its end.
class QuietReporter : public RunReporter {
 public:
  std::vector<std::string> errors;
  std::vector<std::string> actions;
  RunCounters last;
  void SetBusy(bool) override {}
  bool AbortRequested() override { return false; }
  void ShowCounters(const RunCounters& c) override { last = c; }
  void ActionLine(int, const std::string& subject) override { actions.push_back(subject); }
  void ErrorLine(int, const std::string& subject) override { errors.push_back(subject); }
  void ShowPreview(const formats::Image&) override {}
  void StartStatistics() override {}
  void RecordTick(std::uint32_t, std::uint32_t) override {}
  void UpdateStatistics() override {}
};

// Reads a whole file in binary mode into a string, so pages and scripts are compared byte for
// byte.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Fills a w × h RGB picture whose red rises with x, green with y and blue follows x XOR y. For w =
// 1600, red at x = 800 is 800·255/1600 = 127. The varied content gives the encoder real data to
// compress.
formats::Image Gradient(int w, int h) {
  formats::Image img;
  img.Allocate(w, h, 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      img.Set(x, y, static_cast<std::uint8_t>(x * 255 / w), static_cast<std::uint8_t>(y * 255 / h),
              static_cast<std::uint8_t>((x ^ y) & 255));
    }
  }
  return img;
}

// What a photograph from a phone carries: a caption, a date, a position, a
// colour profile, XMP, IPTC and a comment.
void AddPrivateMetadata(const std::string& path, const std::string& caption,
                        const std::string& date, bool gps) {
  // Reads the existing metadata, then replaces EXIF, XMP and IPTC with fresh containers instead of
  // merging. The caption is always written, even when empty, while an empty date leaves
  // DateTimeOriginal out and gps = false leaves out every GPS tag.
  auto image = Exiv2::ImageFactory::open(path);
  image->readMetadata();
  Exiv2::ExifData exif;
  exif["Exif.Image.ImageDescription"] = caption;
  exif["Exif.Image.Make"] = "Phone";
  if (!date.empty()) exif["Exif.Photo.DateTimeOriginal"] = date;
  if (gps) {
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 2400/100";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "2/1 21/1 300/100";
  }
  image->setExifData(exif);
  Exiv2::XmpData xmp;
  xmp["Xmp.xmp.CreatorTool"] = "Phone camera";
  image->setXmpData(xmp);
  Exiv2::IptcData iptc;
  iptc["Iptc.Application2.Byline"] = "Someone";
  image->setIptcData(iptc);
  image->setComment("private comment");
  // A 600-byte zeroed profile whose bytes 2 and 3 hold 600 in big-endian order (0x02, 0x58). This
  // makes the profile's leading four-byte size field match its length.
  Exiv2::DataBuf icc(600);
  std::memset(icc.pData_, 0, 600);
  icc.pData_[3] = 600 & 0xFF;
  icc.pData_[2] = 600 >> 8;
  image->setIccProfile(icc, false);
  image->writeMetadata();
}

// The markers of a JPEG's segments up to its picture data.
std::vector<int> JpegMarkers(const std::string& bytes) {
  // Starts after the two-byte SOI marker and reads one segment at a time while a 0xFF byte begins
  // it. The two-byte big-endian length counts itself but not the marker, so an APP0 of length 16
  // at offset 2 puts the next marker at 20. The loop stops at SOS (0xDA), where entropy-coded data
  // begins, or when fewer than four bytes remain.
  std::vector<int> markers;
  std::size_t i = 2;
  while (i + 4 <= bytes.size() && static_cast<unsigned char>(bytes[i]) == 0xFF) {
    const int marker = static_cast<unsigned char>(bytes[i + 1]);
    markers.push_back(marker);
    if (marker == 0xDA) break;
    const std::size_t length =
        (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
    i += 2 + length;
  }
  return markers;
}

// Each test gets its own temporary folder named from the process id and the test name, so
// concurrent processes and tests never share files. remove_all runs before create_directories so
// leftovers from an earlier crash are cleared.
class GalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("galvora-gallery-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    settings_.folders = {(root_ / "photos").string()};
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
  // Writes a gradient at quality 90 and makes any missing parent folders. A failing ASSERT here
  // returns from this helper only, and the calling test then continues.
  void Jpeg(const std::string& relative, int w, int h) {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    ASSERT_TRUE(formats::WriteJpegFile(Gradient(w, h), 90, Path(relative), nullptr));
  }
  // Both runs; returns the page run's result.
  RunResult Run() {
    // Thumbnails are made before pages because the page run reads the thumbnail, 2x thumbnail and
    // preview files the first run wrote.
    GenerateThumbnails(settings_, reporter_);
    return GenerateHtmlPages(settings_, reporter_);
  }
  std::string Page(const std::string& relative) const { return ReadAll(root_ / relative); }

  fs::path root_;
  GallerySettings settings_;
  QuietReporter reporter_;
};

TEST_F(GalleryTest, PreviewsAndThumbnailsFromOneDecode) {
  // Picture size → preview, thumbnail and 2x thumbnail sizes (0: none), with
  // previews of 400 and thumbnails 100 wide.
  struct Case {
    const char* name;
    int w, h;
    int pw, ph, tw, th, t2w, t2h;
  };
  // No output is ever larger than its picture. The 900×1800 picture fits its height to 400, giving
  // 200×400. The 150×90 picture keeps its own size both as preview and as 2x thumbnail. The 80×60
  // picture, no wider than a thumbnail, is used as it is and gets no 2x thumbnail.
  const Case cases[] = {
      {"wide.jpg", 1600, 1200, 400, 300, 100, 75, 200, 150},
      {"tall.jpg", 900, 1800, 200, 400, 100, 200, 200, 400},
      {"small.jpg", 300, 120, 300, 120, 100, 40, 200, 80},
      {"narrow.jpg", 150, 90, 150, 90, 100, 59, 150, 90},
      {"tiny.jpg", 80, 60, 80, 60, 80, 60, 0, 0},
  };
  for (const Case& c : cases) Jpeg(std::string("photos/") + c.name, c.w, c.h);
  GenerateThumbnails(settings_, reporter_);
  EXPECT_TRUE(reporter_.errors.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Path("photos") + "/";
    int w = 0, h = 0;
    ASSERT_TRUE(formats::ReadJpegSize(PreviewPath(settings_, folder, c.name), w, h));
    EXPECT_EQ(w, c.pw);
    EXPECT_EQ(h, c.ph);
    ASSERT_TRUE(formats::ReadJpegSize(ThumbnailPath(settings_, folder, c.name), w, h));
    EXPECT_EQ(w, c.tw);
    EXPECT_EQ(h, c.th);
    // A false result from ReadJpegSize is taken to mean that no 2x thumbnail was written.
    const bool has2x = formats::ReadJpegSize(Thumbnail2xPath(settings_, folder, c.name), w, h);
    EXPECT_EQ(has2x, c.t2w > 0);
    if (has2x) {
      EXPECT_EQ(w, c.t2w);
      EXPECT_EQ(h, c.t2h);
    }
  }
}

TEST_F(GalleryTest, NothingPrivateInThumbnailsOrPreviews) {
  Jpeg("photos/phone.jpg", 1200, 900);
  AddPrivateMetadata(Path("photos/phone.jpg"), "At the lake", "2023:07:14 10:11:12", true);
  // The fixture itself carries every kind of segment the outputs must not.
  const std::vector<int> original = JpegMarkers(ReadAll(Path("photos/phone.jpg")));
  for (int marker : {0xE1, 0xED, 0xE2, 0xFE}) {
    EXPECT_NE(std::find(original.begin(), original.end(), marker), original.end()) << marker;
  }
  GenerateThumbnails(settings_, reporter_);
  int checked = 0;
  // One picture yields exactly three files in its thumbnail folder, so walking that folder checks
  // every output once.
  for (const auto& e : fs::recursive_directory_iterator(root_ / "photos" / "Smallprev")) {
    SCOPED_TRACE(e.path().string());
    const std::vector<int> markers = JpegMarkers(ReadAll(e.path()));
    ASSERT_FALSE(markers.empty());
    for (int marker : {0xE1, 0xED, 0xE2}) {
      EXPECT_EQ(std::find(markers.begin(), markers.end(), marker), markers.end()) << marker;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 3);  // thumbnail, 2x thumbnail, preview
}

TEST_F(GalleryTest, CaptionsDatesAndPositionsAreRead) {
  struct Case {
    const char* caption;
    const char* date;
    bool gps;
    const char* wantCaption;
    const char* wantDate;
  };
  // Dates change from EXIF colons to ISO form with a T. An all-zero or unparsable date gives an
  // empty value. Whitespace runs in a caption collapse to single spaces and the ends are trimmed.
  // Characters such as & and < stay raw here, because escaping them is left to the pages.
  const Case cases[] = {
      {"Été à la mer & <amis>", "2021:08:01 09:30:05", true, "Été à la mer & <amis>",
       "2021-08-01T09:30:05"},
      {"OLYMPUS DIGITAL CAMERA", "2020:01:02 03:04:05", false, "", "2020-01-02T03:04:05"},
      {"two\nlines\tand  spaces ", "0000:00:00 00:00:00", false, "two lines and spaces", ""},
      {"", "garbage", false, "", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const std::string path = Path("m" + std::to_string(n++) + ".jpg");
    // Jpeg takes a path relative to the root, so only the file name, for example "m0.jpg", is
    // passed.
    Jpeg(fs::path(path).filename().string(), 64, 48);
    AddPrivateMetadata(path, c.caption, c.date, c.gps);
    formats::PictureInfo info;
    ASSERT_TRUE(formats::ReadPictureInfoFile(path, info));
    EXPECT_EQ(info.caption, c.wantCaption);
    EXPECT_EQ(info.taken, c.wantDate);
    EXPECT_EQ(info.located, c.gps);
  }
  // XMP's description, in a language alternative, comes before EXIF's.
  const std::string path = Path("xmp.jpg");
  Jpeg("xmp.jpg", 64, 48);
  AddPrivateMetadata(path, "exif text", "", false);
  {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.description"] = "lang=x-default Sunset over the bay";
    image->setXmpData(xmp);
    image->writeMetadata();
  }
  formats::PictureInfo info;
  ASSERT_TRUE(formats::ReadPictureInfoFile(path, info));
  EXPECT_EQ(info.caption, "Sunset over the bay");
  // Files without metadata, and files that are no pictures, give nothing.
  std::ofstream(Path("junk.jpg")) << "not a picture";
  EXPECT_FALSE(formats::ReadPictureInfoFile(Path("junk.jpg"), info));
  // A failed read clears info, even though it still held the caption from the XMP case above.
  EXPECT_TRUE(info.caption.empty() && info.taken.empty() && !info.located);
  EXPECT_FALSE(formats::ReadPictureInfoFile(Path("missing.jpg"), info));
}

TEST_F(GalleryTest, PagesWithAlbumsPathsBackAndSafeLinks) {
  Jpeg("photos/b & c.jpg", 640, 480);
  Jpeg("photos/a.jpg", 640, 480);
  AddPrivateMetadata(Path("photos/a.jpg"), "Caption of a", "2022:05:06 07:08:09", true);
  Jpeg("photos/2023/Été/x.jpg", 300, 600);
  Jpeg("photos/2023/Été/y.jpg", 300, 200);
  Jpeg("photos/2023/Été/z.jpg", 300, 200);
  Jpeg("photos/Autre dossier/w.jpg", 200, 200);
  // With two pictures per page, Été's three pictures fill index.html and index-2.html. 2023 has no
  // pictures of its own, only one album, so it gets a single page.
  settings_.picturesPerPage = 2;
  const RunResult pages = Run();
  EXPECT_TRUE(reporter_.errors.empty());
  // Only a.jpg was given GPS tags, so exactly one picture counts as located.
  EXPECT_EQ(reporter_.last.located, 1);

  const std::string top = Page("photos/index.html");
  // rfind with a position of 0 checks whether the page starts with this prefix.
  EXPECT_EQ(top.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0),
            0u);
  EXPECT_NE(top.find("<meta name=\"viewport\""), std::string::npos);
  EXPECT_NE(top.find("<link rel=\"stylesheet\" href=\"galvora.css\">"), std::string::npos);
  EXPECT_NE(top.find("<script src=\"galvora.js\"></script>"), std::string::npos);
  // Albums: the folder with no pictures of its own counts those below it and
  // takes its cover from there.
  EXPECT_NE(top.find("<a class=\"album\" href=\"2023/index.html\"><img "
                     "src=\"2023/%C3%89t%C3%A9/Smallprev/Smallx.jpg.jpg\" width=\"100\" "
                     "height=\"200\" loading=\"lazy\" alt=\"\"><span class=\"name\">2023</span> "
                     "<span class=\"count\">3 pictures</span></a>"),
            std::string::npos)
      << top;
  // A space in a folder name becomes %20 in a link. Non-ASCII names are percent-encoded as UTF-8,
  // as in the 2023 album's cover path.
  EXPECT_NE(top.find("href=\"Autre%20dossier/index.html\""), std::string::npos);
  EXPECT_NE(top.find("<span class=\"count\">1 picture</span>"), std::string::npos);
  // A picture: its preview linked, a 2x thumbnail, the caption as alt text,
  // the date, and its original offered.
  EXPECT_NE(top.find("<a class=\"thumb\" href=\"Smallprev/Smalla.jpg.jpg.web.jpg\" "
                     "data-name=\"a.jpg\" data-caption=\"Caption of a\" data-date=\"2022-05-06 "
                     "07:08\" data-download=\"a.jpg\"><img src=\"Smallprev/Smalla.jpg.jpg\" "
                     "srcset=\"Smallprev/Smalla.jpg.jpg 1x, Smallprev/Smalla.jpg.jpg.2x.jpg 2x\" "
                     "width=\"100\" height=\"75\" loading=\"lazy\" alt=\"Caption of a\"></a>"),
            std::string::npos)
      << top;
  // The datetime attribute carries the full ISO time, while the visible text stops at minutes.
  EXPECT_NE(top.find("<time datetime=\"2022-05-06T07:08:09\">2022-05-06 07:08</time>"),
            std::string::npos);
  // Link targets are percent-encoded for spaces but keep "&", and HTML escaping then turns it into
  // "&amp;" inside the attribute.
  EXPECT_NE(top.find("href=\"Smallprev/Smallb%20&amp;%20c.jpg.jpg.web.jpg\" data-name=\"b &amp; "
                     "c.jpg\""),
            std::string::npos);
  EXPECT_NE(top.find("<a class=\"original\" href=\"b%20&amp;%20c.jpg\" download>Original</a>"),
            std::string::npos);
  // The top folder's page has no path back.
  EXPECT_EQ(top.find("<nav class=\"path\""), std::string::npos);

  // Below: the path back, and pages of two pictures.
  const std::string ete = Page("photos/2023/Été/index.html");
  // The pageTitle links two levels up, 2023 links one level up, and the current folder is an
  // unlinked span. The aria-label comes from the LanguageText fallback for an unlisted key.
  EXPECT_NE(ete.find("<nav class=\"path\" aria-label=\"text 11306\"><a "
                     "href=\"../../index.html\">Holidays</a> <span aria-hidden=\"true\">›</span> "
                     "<a href=\"../index.html\">2023</a> <span aria-hidden=\"true\">›</span> "
                     "<span aria-current=\"page\">Été</span></nav>"),
            std::string::npos)
      << ete;
  // Page 1 shows its own number as the current page and links the next page twice, once by its
  // number and once with rel="next".
  EXPECT_NE(ete.find("<nav class=\"pages\">Page <strong aria-current=\"page\">1</strong> <a "
                     "href=\"index-2.html\">2</a> | <a rel=\"next\" "
                     "href=\"index-2.html\">Next</a></nav>"),
            std::string::npos)
      << ete;
  // Sorted by name, x and y fill the first page, so z alone is on the second.
  const std::string ete2 = Page("photos/2023/Été/index-2.html");
  EXPECT_NE(ete2.find("data-name=\"z.jpg\""), std::string::npos);
  EXPECT_EQ(ete2.find("data-name=\"x.jpg\""), std::string::npos);
  EXPECT_TRUE(fs::exists(root_ / "photos/2023/index.html"));
  // Each folder that gets pages also gets its own copy of the script, identical to the top
  // folder's.
  EXPECT_EQ(ReadAll(root_ / "photos/2023/galvora.js"), ReadAll(root_ / "photos/galvora.js"));
  EXPECT_FALSE(fs::exists(root_ / "photos/2023/index-2.html"));
  EXPECT_EQ(pages.firstPage, Path("photos/index.html"));
}

TEST_F(GalleryTest, SortByDateAndOriginalsNotLinked) {
  Jpeg("photos/a.jpg", 200, 100);
  Jpeg("photos/b.jpg", 200, 100);
  Jpeg("photos/c.jpg", 200, 100);
  AddPrivateMetadata(Path("photos/a.jpg"), "", "2022:01:01 00:00:00", false);
  AddPrivateMetadata(Path("photos/c.jpg"), "", "2021:01:01 00:00:00", false);
  settings_.sortByDate = true;
  settings_.linkOriginals = false;
  Run();
  const std::string page = Page("photos/index.html");
  const std::size_t a = page.find("data-name=\"a.jpg\"");
  const std::size_t b = page.find("data-name=\"b.jpg\"");
  const std::size_t c = page.find("data-name=\"c.jpg\"");
  ASSERT_NE(b, std::string::npos);
  // c (2021) comes before a (2022), and b, which has no date, comes last.
  EXPECT_LT(c, a);
  EXPECT_LT(a, b);
  // No link anywhere leads to an original.
  EXPECT_EQ(page.find("href=\"a.jpg\""), std::string::npos);
  EXPECT_EQ(page.find("data-download"), std::string::npos);
  EXPECT_EQ(page.find("class=\"original\""), std::string::npos);
}

}  // namespace

namespace {

TEST_F(GalleryTest, ReRunsLeaveWhatIsCurrentAndRemoveWhatIsStale) {
  Jpeg("photos/a.jpg", 640, 480);
  Jpeg("photos/b.jpg", 640, 480);
  Jpeg("photos/c.jpg", 640, 480);
  settings_.picturesPerPage = 2;
  Run();
  const fs::path sub = root_ / "photos/Smallprev";
  ASSERT_TRUE(fs::exists(root_ / "photos/index-2.html"));
  ASSERT_TRUE(fs::exists(sub / "Smallc.jpg.jpg.web.jpg"));

  // Update-only: every thumbnail and preview is current.
  settings_.updateOnly = true;
  // Each run gets a new reporter, so its counters cover that run only.
  QuietReporter again;
  GenerateThumbnails(settings_, again);
  EXPECT_EQ(again.last.written, 0);
  // Another preview size makes the previews again.
  settings_.previewSize = 300;
  QuietReporter resized;
  GenerateThumbnails(settings_, resized);
  // A new preview size rewrites the three previews but leaves the thumbnails as they are. The
  // 640×480 preview is now 300 wide.
  EXPECT_EQ(resized.last.written, 3);
  int w = 0, h = 0;
  ASSERT_TRUE(formats::ReadJpegSize((sub / "Smalla.jpg.jpg.web.jpg").string(), w, h));
  EXPECT_EQ(w, 300);

  // A picture gone: its files and the page it filled go too, and pages
  // nobody made stay.
  fs::remove(root_ / "photos/c.jpg");
  std::ofstream(root_ / "photos/index-5.html") << "<!DOCTYPE html>\n<p>mine</p>\n";
  QuietReporter after;
  GenerateThumbnails(settings_, after);
  GenerateHtmlPages(settings_, after);
  EXPECT_TRUE(after.errors.empty());
  for (const char* gone : {"Smallc.jpg.jpg", "Smallc.jpg.jpg.2x.jpg", "Smallc.jpg.jpg.web.jpg"}) {
    EXPECT_FALSE(fs::exists(sub / gone)) << gone;
  }
  EXPECT_TRUE(fs::exists(sub / "Smalla.jpg.jpg.web.jpg"));
  // With a and b left and two pictures per page, everything fits on index.html, so index-2.html is
  // stale and removed.
  EXPECT_FALSE(fs::exists(root_ / "photos/index-2.html"));
  EXPECT_TRUE(fs::exists(root_ / "photos/index-5.html"));
  EXPECT_TRUE(fs::exists(root_ / "photos/index.html"));
}

}  // namespace

namespace {

TEST(GalleryDecodeTest, OneDecodeCoversThePreviewAndTheTwiceWideThumbnail) {
  // Picture w × h, 2x thumbnail width, preview side → the width a reader may
  // decode to (0: the picture as it is).
  struct Case {
    int w, h, width, fit, want;
  };
  // The table shows how the result is chosen. Take the width at which the longer side equals the
  // preview side, rounded up, and the 2x thumbnail width, and use the larger of the two. For
  // 4000×6000, 4000·2048/6000 = 1365.3 gives 1366. When the result reaches the picture's own
  // width, the answer is 0. For the 100×5000 strip, max(200, 41) is at least 100, so the answer is
  // 0.
  const Case cases[] = {
      {6000, 4000, 200, 2048, 2048},   // landscape: the preview's width
      {4000, 6000, 200, 2048, 1366},   // portrait: its height covers the preview
      {4000, 6000, 2000, 2048, 2000},  // a 2x thumbnail wider than that
      {1600, 1200, 200, 2048, 0},      // smaller than the preview: as it is
      {3000, 200, 200, 2048, 2048},    // a panorama
      {100, 5000, 200, 2048, 0},       // a thin strip: as it is, for its 2x thumbnail
      {6000, 4000, 200, 0, 200},       // no preview: the thumbnail alone
  };
  for (const Case& c : cases) {
    formats::Source src;
    // reduceToWidth is the 2x thumbnail width, and reduceToFit is the preview side, where 0 means
    // there is no preview.
    src.reduceToWidth = c.width;
    src.reduceToFit = c.fit;
    EXPECT_EQ(formats::TargetWidth(src, c.w, c.h), c.want) << c.w << "x" << c.h;
  }
}

}  // namespace
