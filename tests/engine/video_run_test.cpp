// Videos through the runs: a poster thumbnail with the play mark (the
// gallery's preview without it), a video without a frame counted with its
// reason, classic pages linking the video, gallery pages showing its
// duration and letting the viewer play what browsers play.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "generation/Collection.h"
#include "generation/FixedRunSettings.h"
#include "generation/Gallery.h"
#include "generation/Generation.h"
#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"
#include "tests/engine/engine_doubles.h"
#include "tests/formats/video_files.h"

namespace fs = std::filesystem;

namespace {

// The grey level at the middle of a JPEG and a little above it.
void MiddleAndAbove(const std::string& path, int& middle, int& above) {
  // The grey value of a pixel is the average of three bytes read at x * 3 in its row. If the load
  // or decode fails, the ASSERT returns from this helper only, so the caller goes on with the
  // values it set beforehand.
  std::vector<std::uint8_t> bytes;
  formats::Image img;
  ASSERT_TRUE(formats::LoadFileBytes(path, bytes)) << path;
  formats::Source src;
  src.data = bytes;
  ASSERT_TRUE(formats::ReadJpeg(src, img)) << path;
  auto grey = [&](int x, int y) {
    const std::uint8_t* p = img.Row(y) + x * 3;
    return (p[0] + p[1] + p[2]) / 3;
  };
  // The second sample sits a tenth of the shorter side above the centre, so it scales with the
  // picture. For a 100 × 56 thumbnail, side is 56 and the offset is 5, so the samples are at (50,
  // 28) and (50, 23).
  const int side = std::min(img.width, img.height);
  middle = grey(img.width / 2, img.height / 2);
  above = grey(img.width / 2, img.height / 2 - side / 10);
}

class VideoRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // There is one source folder per process, filled once for the whole suite, so the encodes run
    // only once and concurrent runs do not share files.
    source_ = fs::temp_directory_path() / ("galvora-videos-" + std::to_string(::getpid()));
    fs::create_directories(source_);
    const std::string sine = "sine=frequency=440:sample_rate=48000:duration=3";
    // The three clips carry the same patch picture in MP4, WebM and AVI. song.mp4 is sound only,
    // with no video stream; the first test expects it as the single error and the second expects
    // it missing from the page.
    const std::vector<std::pair<std::string, std::vector<std::string>>> made = {
        {"clip.mp4",
         {"-f", "lavfi", "-i", Patches(320, 180, 3), "-f", "lavfi", "-i", sine, "-c:v", "libx264",
          "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}},
        {"clip.webm",
         {"-f", "lavfi", "-i", Patches(320, 180, 3), "-c:v", "libvpx-vp9", "-deadline", "realtime",
          "-cpu-used", "8", "-b:v", "300k"}},
        {"clip.avi", {"-f", "lavfi", "-i", Patches(320, 180, 3), "-c:v", "mpeg4", "-q:v", "3"}},
        {"song.mp4", {"-f", "lavfi", "-i", sine, "-c:a", "aac"}},
    };
    for (const auto& [name, args] : made) {
      // A failed encode ends the setup and names the file.
      ASSERT_TRUE(MakeVideo((source_ / name).string(), args)) << name;
    }
  }
  static void TearDownTestSuite() { fs::remove_all(source_); }

  void SetUp() override {
    // Each test gets its own root, named by process and test. Leftovers are removed before the
    // sources are copied in, so the outputs of one test never reach another.
    root_ = fs::temp_directory_path() /
            ("galvora-video-run-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "phone");
    for (const auto& e : fs::directory_iterator(source_)) {
      fs::copy_file(e.path(), root_ / "phone" / e.path().filename());
    }
    settings_.folders = {(root_ / "phone").string()};
    // song.mp4 matches *.mp4, so it is picked up and must be reported rather than skipped.
    settings_.masks = {"*.mp4", "*.webm", "*.avi"};
    settings_.workers = 2;
  }
  void TearDown() override { fs::remove_all(root_); }
  // The trailing slash is there because callers append file names to it directly.
  std::string Folder() const { return (root_ / "phone").string() + "/"; }

  static fs::path source_;
  fs::path root_;
  FixedRunSettings settings_;
  RecordingReporter reporter_;
};

// This defines the static path shared by the suite's setup and teardown.
fs::path VideoRunTest::source_;

TEST_F(VideoRunTest, ClassicThumbnailsCarryThePlayMarkAndPagesLinkTheVideo) {
  GenerateThumbnails(settings_, reporter_);
  // The sound alone gives no thumbnail, and says why.
  std::vector<std::string> errors;
  for (const std::string& line : reporter_.log) {
    // rfind at position 0 works as a starts-with test for the reporter's error lines.
    if (line.rfind("error ", 0) == 0) errors.push_back(line);
  }
  // Exactly one error is expected, from the audio-only file, while the other three files count as
  // written.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("song.mp4"), std::string::npos);
  EXPECT_NE(errors[0].find("video stream"), std::string::npos) << errors[0];
  EXPECT_EQ(reporter_.Last().written, 3);
  for (const char* name : {"clip.mp4", "clip.webm", "clip.avi"}) {
    SCOPED_TRACE(name);
    const std::string thumbnail = ThumbnailPath(settings_, Folder(), name);
    int w = 0, h = 0;
    ASSERT_TRUE(formats::ReadJpegSize(thumbnail, w, h));
    // The 320 × 180 clip scaled to width 100 gives 180 × 100 / 320 = 56.25, so the thumbnail has
    // 56 rows.
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 56);
    // A light triangle on a dark disc, over the patches' meeting point.
    int middle = 0, above = 0;
    MiddleAndAbove(thumbnail, middle, above);
    // A middle value above 200 is the light triangle; a value below 90 a tenth higher is the dark
    // disc around it.
    EXPECT_GT(middle, 200);
    EXPECT_LT(above, 90);
  }
  GenerateHtmlPages(settings_, reporter_);
  const std::string page = ReadAll(Folder() + "Index1.htm");
  // Classic pages link the video file itself; the page prefix in the failure message keeps a
  // failure readable.
  EXPECT_NE(page.find("<A HREF=\"clip.mp4\""), std::string::npos) << page.substr(0, 2000);
}

TEST_F(VideoRunTest, GalleryPagesPlayWhatBrowsersPlayAndShowTheDuration) {
  settings_.galleryStyle = true;
  settings_.previewSize = 400;
  GenerateThumbnails(settings_, reporter_);
  GenerateHtmlPages(settings_, reporter_);
  // The preview is the poster as it is: no mark.
  int middle = 0, above = 0;
  MiddleAndAbove(PreviewPath(settings_, Folder(), "clip.mp4"), middle, above);
  // Without the mark, the middle of the preview stays below 200, while the 2x thumbnail of the
  // same clip does carry the mark.
  EXPECT_LT(middle, 200);
  MiddleAndAbove(Thumbnail2xPath(settings_, Folder(), "clip.mp4"), middle, above);
  EXPECT_GT(middle, 200);

  const std::string page = ReadAll(Folder() + "index.html");
  auto item = [&](const std::string& name) {
    // This cuts the anchor from its href to the next </a>. A missing name yields an empty string
    // after the EXPECT_NE above has already failed the test.
    const std::size_t at = page.find("href=\"" + name + "\"");
    EXPECT_NE(at, std::string::npos) << name;
    return at == std::string::npos ? std::string() : page.substr(at, page.find("</a>", at) - at);
  };
  const std::string mp4 = item("clip.mp4");
  EXPECT_NE(mp4.find("data-kind=\"video\""), std::string::npos) << mp4;
  EXPECT_NE(mp4.find("data-type=\"video/mp4\""), std::string::npos) << mp4;
  // The poster is the small preview image, named with a prefix and suffix around the video's file
  // name.
  EXPECT_NE(mp4.find("data-poster=\"Smallprev/Smallclip.mp4.jpg.web.jpg\""), std::string::npos);
  EXPECT_NE(mp4.find("data-download=\"clip.mp4\""), std::string::npos);
  // The three-second clip shows its duration as 0:03.
  EXPECT_NE(mp4.find("<span class=\"duration\">0:03</span>"), std::string::npos) << mp4;
  EXPECT_NE(item("clip.webm").find("data-type=\"video/webm\""), std::string::npos);
  // MPEG-4 part 2 in AVI: no browser plays it, so the viewer offers it to download.
  const std::string avi = item("clip.avi");
  EXPECT_NE(avi.find("data-kind=\"video\""), std::string::npos) << avi;
  // With no data-type, the item still counts as a video but offers only the download link.
  EXPECT_EQ(avi.find("data-type"), std::string::npos) << avi;
  EXPECT_NE(avi.find("data-download=\"clip.avi\""), std::string::npos) << avi;
  // The audio-only file gets no item at all, not even a link.
  EXPECT_EQ(page.find("song.mp4"), std::string::npos);
}

}  // namespace
