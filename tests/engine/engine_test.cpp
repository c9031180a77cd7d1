// The runs driven through the engine's interfaces by test doubles: the same
// observable run with one worker or four, cancelling, update-only, settings
// read when a picture is handed out, and counters shown at most every 50 ms.
#include "generation/Engine.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "generation/Collection.h"
#include "generation/FixedRunSettings.h"
#include "generation/Generation.h"
#include "generation/Pictures.h"
#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"
#include "platform/sandbox.h"
#include "platform/ticks.h"
#include "tests/engine/engine_doubles.h"
#include "tests/formats/cut_pictures.h"

namespace fs = std::filesystem;

namespace {

// The engine's settings for these tests; the thumbnail width can follow the
// number of times the run asked for it.
class FakeSettings : public FixedRunSettings {
 public:
  // Called each time the run asks for the thumbnail width.
  std::function<int(int calls)> widthAt;
  int widthCalls = 0;

  FakeSettings() {
    masks = {"*.jpg", "*.png", "*.gif", "*.tga", "*.bmp", "*.ppm"};
    preview = true;
    workers = 1;
    pageTitle = "Pictures";
    pageName = "page";
    tableColumns = 4;
    textColor = 0xFFFFFF;
    version = "test";
  }
  int ThumbnailWidth() override { return widthAt ? widthAt(widthCalls++) : width; }
  // The readers' reasons show their English texts.
  std::string LanguageText(int key) override {
    return key >= 11500 ? "" : "text " + std::to_string(key);
  }
};

std::string Noise(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FileList = new TFileList;
    root_ = fs::temp_directory_path() /
            ("galvora-engine-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    settings_.folders = {root_.string()};
  }
  void TearDown() override {
    platform::SetTickSource({});
    delete FileList;
    FileList = nullptr;
    fs::remove_all(root_);
  }
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
  void Jpeg(const std::string& relative, int w, int h, int seed = 0) {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    ASSERT_TRUE(formats::WriteJpegFile(Gradient(w, h, seed), 90, Path(relative), nullptr));
  }
  // A 2400 × 2400 picture of noise: each of its blocks is costly to decode.
  void SlowJpeg(const std::string& relative) {
    formats::Image noise;
    noise.Allocate(2400, 2400, 3);
    unsigned seed = 7;
    for (auto& v : noise.pixels) {
      seed = seed * 1103515245u + 12345u;
      v = static_cast<std::uint8_t>(seed >> 16);
    }
    fs::create_directories(fs::path(Path(relative)).parent_path());
    ASSERT_TRUE(formats::WriteJpegFile(noise, 95, Path(relative), nullptr));
  }
  void Qt(const std::string& relative, int w, int h, const char* format) {
    const formats::Image g = Gradient(w, h, 3);
    const QImage img(g.pixels.data(), w, h, static_cast<qsizetype>(g.Stride()),
                     QImage::Format_RGB888);
    fs::create_directories(fs::path(Path(relative)).parent_path());
    ASSERT_TRUE(img.save(QString::fromStdString(Path(relative)), format));
  }
  // Good pictures of several types and sizes in two folders, and damaged ones.
  void MixedFolder() {
    for (int i = 0; i < 12; ++i) {
      Jpeg("photos/p" + std::to_string(10 + i) + ".jpg", 200 + 37 * i, 150 + 23 * i, i);
    }
    Jpeg("photos/été à la plage.jpg", 1600, 1200);
    Jpeg("photos/sub folder/big.jpg", 2400, 1600);
    Jpeg("photos/sub folder/small.jpg", 60, 40);
    Qt("photos/sub folder/chart.png", 500, 300, "PNG");
    Qt("photos/drawing.bmp", 320, 200, "BMP");
    Qt("photos/grey.ppm", 150, 100, "PPM");
    WriteAll(Path("photos/random.jpg"), Noise(5000, 1));
    const std::string png = ReadAll(Path("photos/sub folder/chart.png"));
    WriteAll(Path("photos/cut.png"), png.substr(0, png.size() / 3));
    WriteAll(Path("photos/empty.gif"), "");
    WriteAll(Path("photos/random.tga"), Noise(4000, 2));
    WriteAll(Path("photos/sub folder/bad.bmp"), "BM" + Noise(100, 3));
  }
  // Every thumbnail under root: relative path → bytes.
  std::map<std::string, std::string> Thumbnails() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
      if (e.is_regular_file() && e.path().parent_path().filename() == "Smallprev") {
        files[fs::relative(e.path(), root_).string()] = ReadAll(e.path());
      }
    }
    return files;
  }

  fs::path root_;
  FakeSettings settings_;
  RecordingReporter reporter_;
};

TEST_F(EngineTest, FourWorkersGiveTheRunOfOne) {
  MixedFolder();
  struct Run {
    std::vector<std::string> log;
    RunCounters last;
    std::map<std::string, std::string> thumbnails;
    std::vector<std::pair<int, int>> previews;
  };
  std::vector<Run> runs;
  for (int workers : {1, 4}) {
    for (const auto& t : Thumbnails()) fs::remove(root_ / t.first);
    settings_.workers = workers;
    RecordingReporter reporter;
    GenerateThumbnails(settings_, reporter);
    EXPECT_FALSE(reporter.busy);
    runs.push_back({reporter.log, reporter.Last(), Thumbnails(), reporter.previews});
  }
  const Run& one = runs[0];
  const Run& four = runs[1];
  EXPECT_EQ(one.log, four.log);
  EXPECT_EQ(one.thumbnails, four.thumbnails);
  EXPECT_EQ(one.previews.back(), four.previews.back());
  for (const Run* r : {&one, &four}) {
    EXPECT_EQ(r->last.total, 23);
    EXPECT_EQ(r->last.handled, 23);
    EXPECT_EQ(r->last.progress, 23);
    EXPECT_EQ(r->last.written, 18);
    EXPECT_EQ(r->last.errors, 5);
    EXPECT_EQ(r->thumbnails.size(), 18u);
  }
  // The lines come in list order: each picture's line where the list has it.
  std::vector<std::string> errors;
  for (const auto& l : one.log) {
    if (l.rfind("error", 0) == 0) errors.push_back(l.substr(l.rfind('/') + 1));
  }
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "cut.png (cut short after 410 of 1086 bytes)", "empty.gif (empty file)",
                        "random.jpg (Not a JPEG file: starts with 0xc6 0x7e)",
                        "random.tga (damaged header)", "bad.bmp (damaged header)"}));
}

// Every reader at once: the pictures of every type among the fixtures, good
// and damaged, made by four workers as by one.
TEST_F(EngineTest, EveryFixtureTypeWithFourWorkersAsWithOne) {
  const fs::path fixtures = GALVORA_FIXTURES;
  int copied = 0;
  for (const auto& f : fs::recursive_directory_iterator(fixtures)) {
    if (!f.is_regular_file() || f.path().string().find("/pages/") != std::string::npos) continue;
    if (FindSupportedFile(formats::LowerExtension(f.path().string())) < 0) continue;
    const fs::path target = root_ / fs::relative(f.path(), fixtures);
    fs::create_directories(target.parent_path());
    fs::copy_file(f.path(), target);
    ++copied;
  }
  ASSERT_GT(copied, 100);
  settings_.masks.clear();
  for (const auto& t : SupportedFiles) settings_.masks.push_back(std::string("*") + t.Extension);
  std::vector<std::vector<std::string>> logs;
  std::vector<std::map<std::string, std::string>> thumbnails;
  for (int workers : {1, 4}) {
    for (const auto& t : Thumbnails()) fs::remove(root_ / t.first);
    settings_.workers = workers;
    RecordingReporter reporter;
    GenerateThumbnails(settings_, reporter);
    logs.push_back(reporter.log);
    thumbnails.push_back(Thumbnails());
    EXPECT_EQ(reporter.Last().written + reporter.Last().errors, reporter.Last().handled);
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_EQ(thumbnails[0], thumbnails[1]);
  EXPECT_GT(thumbnails[0].size(), 50u);
}

TEST_F(EngineTest, CancelStopsDispatchingAndLetsThePicturesInFlightFinish) {
  for (int i = 0; i < 30; ++i) Jpeg("p" + std::to_string(100 + i) + ".jpg", 400, 300, i);
  settings_.workers = 2;
  reporter_.abortWhen = [](const RecordingReporter& r) { return r.log.size() == 2; };
  GenerateThumbnails(settings_, reporter_);
  const RunCounters& c = reporter_.Last();
  // The first picture was taken back when Cancel came; the pictures the
  // workers had started finished, and no more than were in flight (eight
  // per worker).
  EXPECT_GE(c.written, 1);
  EXPECT_LE(c.written, 1 + 2 * 8);
  EXPECT_EQ(c.handled, c.written);
  EXPECT_EQ(Thumbnails().size(), static_cast<std::size_t>(c.written));
  for (int i = 0; i < c.written; ++i) {
    EXPECT_TRUE(fs::exists(Path("Smallprev/Smallp" + std::to_string(100 + i) + ".jpg.jpg"))) << i;
  }
  EXPECT_EQ(reporter_.log.back(), "idle");
  EXPECT_FALSE(reporter_.busy);
}

TEST_F(EngineTest, CancelDropsThePicturesHandedOutButNotStarted) {
  // One worker busy with two slow pictures while the others are handed out;
  // Cancel comes as the last is handed out, in the same folder or the next.
  for (const bool nextFolder : {false, true}) {
    fs::remove_all(root_);
    const std::string second = nextFolder ? "b/" : "a/";
    for (int i = 0; i < 2; ++i) SlowJpeg("a/p" + std::to_string(i) + ".jpg");
    for (int i = 2; i < 9; ++i) Jpeg(second + "p" + std::to_string(i) + ".jpg", 40, 30, i);
    settings_.workers = 1;
    settings_.widthCalls = 0;
    RecordingReporter reporter;
    settings_.widthAt = [&reporter](int call) {
      if (call == 8) reporter.abort = true;
      return 100;
    };
    GenerateThumbnails(settings_, reporter);
    const RunCounters& c = reporter.Last();
    // Nine were handed out; the worker had started one or two of them, and
    // only those were made.
    EXPECT_GE(c.written, 1);
    EXPECT_LE(c.written, 2);
    EXPECT_EQ(c.handled, c.written);
    EXPECT_EQ(Thumbnails().size(), static_cast<std::size_t>(c.written));
    EXPECT_EQ(reporter.log.size(), 2u + static_cast<std::size_t>(c.written));
    EXPECT_EQ(reporter.log.back(), "idle");
    // No thumbnail folder is left for the dropped pictures of the next folder.
    EXPECT_EQ(fs::exists(Path("b/Smallprev")), false);
  }
}

TEST_F(EngineTest, UpdateOnlySkipsExistingThumbnails) {
  for (int i = 0; i < 6; ++i) Jpeg("p" + std::to_string(i) + ".jpg", 300, 200, i);
  settings_.workers = 3;
  GenerateThumbnails(settings_, reporter_);
  fs::remove(Path("Smallprev/Smallp3.jpg.jpg"));
  settings_.updateOnly = true;
  RecordingReporter second;
  GenerateThumbnails(settings_, second);
  EXPECT_EQ(second.Last().written, 1);
  EXPECT_EQ(second.Last().handled, 6);
  EXPECT_EQ(second.log, (std::vector<std::string>{
                            "busy", "action 11014 " + Path("Smallprev/Smallp3.jpg.jpg"), "idle"}));
}

// A second run over the same folders: the thumbnails the first one made are
// no work of the run, in the total nor in the progress.
TEST_F(EngineTest, ThumbnailsOfEarlierRunsAreNotCountedAsWork) {
  for (const char* name : {"a.jpg", "b.jpg", "sub/c.jpg", "sub/d.jpg", "sub/deeper/e.jpg"}) {
    Jpeg(name, 200, 150);
  }
  settings_.workers = 2;
  GenerateThumbnails(settings_, reporter_);
  ASSERT_EQ(Thumbnails().size(), 5u);
  RecordingReporter second;
  GenerateThumbnails(settings_, second);
  for (const RunCounters& c : second.shown) {
    EXPECT_EQ(c.total, 5);
    EXPECT_LE(c.handled, c.total);
    EXPECT_LE(c.progress, c.total);
  }
  EXPECT_EQ(second.Last().handled, 5);
  EXPECT_EQ(second.Last().progress, 5);
  EXPECT_EQ(second.Last().written, 5);
}

TEST_F(EngineTest, SettingsAreReadWhenAPictureIsHandedOut) {
  for (int i = 0; i < 8; ++i) Jpeg("p" + std::to_string(i) + ".jpg", 400, 300, i);
  settings_.workers = 2;
  settings_.widthAt = [](int call) { return call < 3 ? 100 : 40; };
  GenerateThumbnails(settings_, reporter_);
  for (int i = 0; i < 8; ++i) {
    int w = 0, h = 0;
    ASSERT_TRUE(
        formats::ReadJpegSize(Path("Smallprev/Smallp" + std::to_string(i) + ".jpg.jpg"), w, h));
    EXPECT_EQ(w, i < 3 ? 100 : 40) << i;
  }
  EXPECT_EQ(settings_.widthCalls, 8);  // once per picture
}

TEST_F(EngineTest, CountersAreShownAtMostEvery50Milliseconds) {
  for (int i = 0; i < 10; ++i) Jpeg("p" + std::to_string(i) + ".jpg", 200, 150, i);
  // A clock that stands still: the counters are shown at the start and at the end only.
  platform::SetTickSource([] { return 1000u; });
  GenerateThumbnails(settings_, reporter_);
  ASSERT_EQ(reporter_.shown.size(), 2u);
  EXPECT_EQ(reporter_.shown[0].handled, 0);
  EXPECT_EQ(reporter_.Last().handled, 10);
  EXPECT_EQ(reporter_.Last().written, 10);
  ASSERT_EQ(reporter_.previews.size(), 1u);  // the last thumbnail, once
  EXPECT_EQ(reporter_.previews[0], std::make_pair(100, 75));
  EXPECT_EQ(reporter_.ticks, 10);
  // A clock that moves 60 ms per reading: shown after every picture.
  std::uint32_t now = 0;
  platform::SetTickSource([&] { return now += 60; });
  RecordingReporter moving;
  GenerateThumbnails(settings_, moving);
  EXPECT_GE(moving.shown.size(), 10u);
}

// A picture cut short gets a thumbnail of the top that could be read, and
// counts as a failure all the same: logged with its reason and counted with
// the errors, and among the pictures cut short.
TEST_F(EngineTest, PicturesCutShortGetAThumbnailAndCountAsErrors) {
  settings_.masks = {"*.jpg", "*.png", "*.gif", "*.tif"};
  settings_.workers = 2;
  const std::vector<cut_test::CutPicture> pictures = cut_test::CutPictures();
  for (const cut_test::CutPicture& p : pictures) {
    WriteAll(Path(p.name), std::string(p.bytes.begin(), p.bytes.end()));
  }
  Jpeg("whole.jpg", 300, 200);
  GenerateThumbnails(settings_, reporter_);
  for (const cut_test::CutPicture& p : pictures) {
    SCOPED_TRACE(p.name);
    const std::string thumbnail = Path("Smallprev/Small" + p.name + ".jpg");
    int w = 0, h = 0;
    EXPECT_TRUE(formats::ReadJpegSize(thumbnail, w, h));
    EXPECT_EQ(w, 64);
    const auto made =
        std::find(reporter_.log.begin(), reporter_.log.end(), "action 11014 " + thumbnail);
    ASSERT_NE(made, reporter_.log.end());
    // Right after its thumbnail: the failure, with the share that was read.
    ASSERT_NE(made + 1, reporter_.log.end());
    const std::string prefix = "error 11894 " + Path(p.name) + " (cut short: only the top ";
    EXPECT_EQ(made[1].rfind(prefix, 0), 0u) << made[1];
    EXPECT_TRUE(made[1].ends_with(" % could be read)")) << made[1];
  }
  EXPECT_EQ(reporter_.Last().written, 5);
  EXPECT_EQ(reporter_.Last().errors, 4);
  EXPECT_EQ(reporter_.Last().cutShort, 4);
}

// The collection counts the files of the picture types that are not ticked,
// by type, whatever the case of their names, outside thumbnail folders; both
// runs report them.
TEST_F(EngineTest, FilesOfTypesNotTickedAreCountedByType) {
  settings_.masks = {"*.jpg"};
  Jpeg("a.jpg", 300, 200);
  for (const char* name : {"b.png", "C.PNG", "sub/d.png", "sub/deeper/e.tif", "f.gif"}) {
    WriteAll(Path(name), "not read");
  }
  for (const char* name : {"notes.txt", "noextension", "Smallprev/old.png", ".hidden/g.png"}) {
    WriteAll(Path(name), "not a picture of the run");
  }
  const std::map<std::string, int> expected{{".gif", 1}, {".png", 3}, {".tif", 1}};
  GenerateThumbnails(settings_, reporter_);
  EXPECT_EQ(reporter_.Last().leftOut, expected);
  EXPECT_EQ(reporter_.Last().written, 1);
  RecordingReporter pages;
  GenerateHtmlPages(settings_, pages);
  EXPECT_EQ(pages.Last().leftOut, expected);
  // Ticked, a type is collected and no longer counted.
  settings_.masks = {"*.jpg", "*.png"};
  RecordingReporter ticked;
  GenerateThumbnails(settings_, ticked);
  EXPECT_EQ(ticked.Last().leftOut, (std::map<std::string, int>{{".gif", 1}, {".tif", 1}}));
}

TEST_F(EngineTest, PagesRunThroughTheInterfaces) {
  for (int i = 0; i < 3; ++i) Jpeg("p" + std::to_string(i) + ".jpg", 300, 200, i);
  GenerateThumbnails(settings_, reporter_);
  RecordingReporter pages;
  GenerateHtmlPages(settings_, pages);
  EXPECT_EQ(pages.Last().written, 1);
  const std::string html = ReadAll(Path("page1.htm"));
  EXPECT_NE(html.find("<TITLE>Pictures</TITLE>"), std::string::npos);
  EXPECT_NE(html.find("Galvora Version test"), std::string::npos);
  EXPECT_NE(html.find("<IMG SRC=\"Smallprev/Smallp2.jpg.jpg\" WIDTH=\"100\" HEIGHT=\"66\""),
            std::string::npos);
}

// A name written by whoever can create files in a picture folder reaches the
// log lines and the page's ALT text escaped (no terminal sequence, no second
// line), while the page's link still opens the real file; plain names are
// written as they are.
TEST_F(EngineTest, NamesAreShownEscapedAndLinksOpenTheRealFile) {
  const std::string hostile = "ok\x1b[2J\x1b]52;c;aGk=\x07\nforged line\xff.jpg";
  Jpeg(hostile, 300, 200);
  Jpeg("été à la plage.jpg", 300, 200);
  WriteAll(Path("bad\x1b[31m\r.jpg"), Noise(3000, 4));
  GenerateThumbnails(settings_, reporter_);
  RecordingReporter pages;
  GenerateHtmlPages(settings_, pages);
  std::vector<std::string> lines = reporter_.log;
  lines.insert(lines.end(), pages.log.begin(), pages.log.end());
  for (const std::string& line : lines) {
    for (const char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
  }
  const std::string shown = "ok\\e[2J\\e]52;c;aGk=\\a\\nforged line\\xff.jpg";
  auto logged = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("action 11014 " + Path("Smallprev/Small" + shown + ".jpg")));
  EXPECT_TRUE(logged("error 11001 " + Path("bad\\e[31m\\r.jpg")));

  // Both page styles: the texts escaped, plain names as they are, and the
  // link, percent-decoded, the real name of a file that exists.
  struct Style {
    bool gallery;
    const char* page;
    std::string alt, link;
  } styles[] = {{false, "page1.htm", "ALT=\"", "<A HREF=\""},
                {true, "index.html", "alt=\"", "data-download=\""}};
  for (const Style& style : styles) {
    SCOPED_TRACE(style.page);
    settings_.galleryStyle = style.gallery;
    RecordingReporter run;
    GenerateHtmlPages(settings_, run);
    const std::string html = ReadAll(Path(style.page));
    for (std::size_t i = 0; i < html.size(); ++i) {
      const auto c = static_cast<unsigned char>(html[i]);
      if (c < 0x20) {
        EXPECT_TRUE(c == '\r' || c == '\n' || c == '\t') << "byte " << i;
      }
    }
    EXPECT_NE(html.find(style.alt + shown + "\""), std::string::npos);
    EXPECT_NE(html.find(style.alt + "été à la plage.jpg\""), std::string::npos);
    const std::size_t at = html.find(style.link + "ok");
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = at + style.link.size(), end = html.find('"', start);
    std::string target;
    for (std::size_t i = start; i < end; ++i) {
      if (html[i] == '%') {
        target += static_cast<char>(std::stoi(html.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        target += html[i];
      }
    }
    EXPECT_EQ(target, hostile);
    EXPECT_TRUE(fs::exists(root_ / target));
  }
}

// Without the kernel's wall around Ghostscript, a run that holds PostScript
// pictures says so in one line of the error log, not counted as an error;
// with the wall, or without PostScript, it says nothing.
TEST_F(EngineTest, PostScriptWithoutTheKernelWallIsSaidOncePerRun) {
  settings_.masks.push_back("*.eps");
  Jpeg("photo.jpg", 300, 200);
  struct Case {
    const char* what;
    bool offered, postScript;
    int notices;
  } cases[] = {
      {"no wall, PostScript", false, true, 1},
      {"no wall, no PostScript", false, false, 0},
      {"wall, PostScript", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.offered && platform::FileSandbox::Abi() == 0) continue;  // a kernel without Landlock
    for (const char* name : {"ps2epsi_box.eps", "dos_tiff_preview.eps"}) {
      if (c.postScript) {
        fs::copy_file(fs::path(GALVORA_FIXTURES) / "eps" / name, root_ / name,
                      fs::copy_options::overwrite_existing);
      } else {
        fs::remove(root_ / name);
      }
    }
    platform::FileSandbox::SetOffered(c.offered);
    for (int run = 0; run < 2; ++run) {
      RecordingReporter reporter;
      GenerateThumbnails(settings_, reporter);
      EXPECT_EQ(std::count(reporter.log.begin(), reporter.log.end(), "error 11090 "), c.notices);
      EXPECT_EQ(reporter.Last().errors, 0);
      EXPECT_EQ(reporter.Last().written, c.postScript ? 3 : 1);
    }
  }
  platform::FileSandbox::SetOffered(true);
}

}  // namespace
