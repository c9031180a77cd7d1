// Videos made by Debian's ffmpeg tool when the tests start: each shows four
// patches, red top left, green top right, blue bottom left, yellow bottom
// right, once upright; its first fifth of a second is green (a poster taken
// from the first frame would be green), and some begin with a black or
// white second.
#include "generation/formats/video.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "generation/formats/formats.h"
#include "tests/formats/video_files.h"

namespace {

class VideoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string dir = (std::filesystem::temp_directory_path() / "galvora-video-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    folder_ = dir + "/";
    const std::string sine = "sine=frequency=440:sample_rate=48000:duration=4";
    struct Made {
      const char* name;
      std::vector<std::string> args;
    };
    const std::vector<Made> made = {
        {"h264.mp4",
         {"-f", "lavfi", "-i", Patches(320, 180, 4), "-f", "lavfi", "-i", sine, "-c:v", "libx264",
          "-preset", "ultrafast", "-g", "10", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}},
        // A phone's portrait video: the sensor's landscape frames, to be
        // turned a quarter clockwise when shown.
        {"portrait-hevc.mov",
         {"-f", "lavfi", "-i", Patches(180, 320, 4) + ",transpose=cclock", "-c:v", "libx265",
          "-preset", "ultrafast", "-x265-params", "log-level=error:keyint=10", "-tag:v", "hvc1",
          "-pix_fmt", "yuv420p"}},
        {"vp9.webm", {"-f",        "lavfi",      "-i",        Patches(320, 180, 4),
                      "-f",        "lavfi",      "-i",        sine,
                      "-c:v",      "libvpx-vp9", "-deadline", "realtime",
                      "-cpu-used", "8",          "-b:v",      "300k",
                      "-g",        "10",         "-c:a",      "libopus",
                      "-shortest"}},
        {"mpeg4.avi",
         {"-f", "lavfi", "-i", Patches(320, 180, 4), "-c:v", "mpeg4", "-q:v", "3", "-g", "10"}},
        {"black-start.mp4",
         {"-f", "lavfi", "-i", Patches(320, 180, 3, 1.0), "-c:v", "libx264", "-preset", "ultrafast",
          "-g", "30", "-pix_fmt", "yuv420p"}},
        {"white-start.webm",
         {"-f", "lavfi", "-i", Patches(320, 180, 3, 1.0, "white"), "-c:v", "libvpx", "-deadline",
          "realtime", "-cpu-used", "8", "-b:v", "500k", "-g", "30"}},
        {"sound-only.mp4", {"-f", "lavfi", "-i", sine, "-c:a", "aac"}},
        {"faststart.mp4",
         {"-f", "lavfi", "-i", Patches(320, 180, 4), "-c:v", "libx264", "-preset", "ultrafast",
          "-g", "10", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}},
        // Written as a live stream: no duration, no index, sizes unknown.
        {"unknown-length.mkv",
         {"-f", "lavfi", "-i", Patches(160, 90, 1), "-c:v", "libx264", "-preset", "ultrafast",
          "-pix_fmt", "yuv420p", "-f", "matroska", "-live", "1"}},
    };
    for (const Made& m : made) {
      ASSERT_TRUE(MakeVideo(folder_ + m.name, m.args)) << "ffmpeg could not make " << m.name;
    }
    // Cut short: the index of an MP4 written at its end is lost; half the
    // frames of one whose index comes first.
    Copy("h264.mp4", "truncated.mp4", 0.5);
    Copy("faststart.mp4", "faststart-truncated.mp4", 0.6);
    // The track's matrix turns it a quarter clockwise, as a phone's does.
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(formats::LoadFileBytes(folder_ + "portrait-hevc.mov", bytes));
    std::size_t at = Find(bytes, "tkhd") + 44;  // the matrix of a version 0 track header
    const std::uint8_t quarter[36] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0,    0, 0, 0, 0};
    std::copy(std::begin(quarter), std::end(quarter), bytes.begin() + static_cast<long>(at));
    Write("portrait-hevc.mov", bytes);
    // Declares 65535 × 65535 pixels in its sample description.
    ASSERT_TRUE(formats::LoadFileBytes(folder_ + "h264.mp4", bytes));
    at = Find(bytes, "stsd") + 44;  // the first entry's width and height
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = 0xFF;
    Write("huge.mp4", bytes);
    // An endless stream: a Matroska header whose segment has no end, then a
    // terabyte of nothing (a sparse file).
    ASSERT_TRUE(formats::LoadFileBytes(folder_ + "unknown-length.mkv", bytes));
    bytes.resize(Find(bytes, "\x1F\x43\xB6\x75"));  // the first cluster
    Write("endless.mkv", bytes);
    ASSERT_EQ(truncate((folder_ + "endless.mkv").c_str(), std::int64_t{1} << 40), 0);
  }

  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

  // Where `text` first occurs in `bytes`; the end when it does not.
  static std::size_t Find(const std::vector<std::uint8_t>& bytes, const std::string& text) {
    auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end(),
                          [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
    EXPECT_NE(at, bytes.end()) << text;
    return static_cast<std::size_t>(at - bytes.begin());
  }

  static void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen((folder_ + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }

  // Copies a share of a file.
  static void Copy(const std::string& from, const std::string& to, double share) {
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(formats::LoadFileBytes(folder_ + from, data)) << from;
    data.resize(static_cast<std::size_t>(static_cast<double>(data.size()) * share));
    Write(to, data);
  }

  // Reads a video as the thumbnail run does: from the open file.
  static bool Read(const std::string& name, formats::Image& out, formats::Reason& reason,
                   int reduceTo = 0) {
    const formats::Format* format = formats::FindFormat(formats::LowerExtension(name));
    if (format == nullptr) return false;
    return formats::ReadFlattenedFile(*format, folder_ + name, reduceTo, true, out, 0, &reason);
  }

  static void ExpectQuadrants(const std::string& name, const formats::Image& img) {
    const Colour q[4] = {kRed, kGreen, kBlue, kYellow};
    const int xs[2] = {img.width / 4, img.width * 3 / 4};
    const int ys[2] = {img.height / 4, img.height * 3 / 4};
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t* p = img.Row(ys[i / 2]) + xs[i % 2] * 3;
      EXPECT_NEAR(p[0], q[i].r, 16) << name << " quadrant " << i;
      EXPECT_NEAR(p[1], q[i].g, 16) << name << " quadrant " << i;
      EXPECT_NEAR(p[2], q[i].b, 16) << name << " quadrant " << i;
    }
  }

  static std::string folder_;
};

std::string VideoTest::folder_;

TEST_F(VideoTest, PostersAreUprightAndShowTheVideo) {
  struct Case {
    const char* name;
    int width, height;
  } cases[] = {
      {"h264.mp4", 320, 180},          {"portrait-hevc.mov", 180, 320},
      {"vp9.webm", 320, 180},          {"mpeg4.avi", 320, 180},
      {"black-start.mp4", 320, 180},   {"white-start.webm", 320, 180},
      {"faststart.mp4", 320, 180},     {"faststart-truncated.mp4", 320, 180},
      {"unknown-length.mkv", 160, 90},
  };
  for (const Case& c : cases) {
    formats::Image img;
    formats::Reason reason;
    ASSERT_TRUE(Read(c.name, img, reason))
        << c.name << ": " << formats::ReasonText(reason, [](int) { return std::string(); });
    EXPECT_EQ(img.width, c.width) << c.name;
    EXPECT_EQ(img.height, c.height) << c.name;
    EXPECT_TRUE(reason.empty()) << c.name;
    ExpectQuadrants(c.name, img);
  }
}

TEST_F(VideoTest, PostersAreReducedForTheThumbnail) {
  for (const char* name : {"h264.mp4", "portrait-hevc.mov", "mpeg4.avi"}) {
    formats::Image img;
    formats::Reason reason;
    ASSERT_TRUE(Read(name, img, reason, 80)) << name;
    const bool portrait = std::string(name).find("portrait") != std::string::npos;
    EXPECT_EQ(img.width, 80) << name;
    EXPECT_EQ(img.fullWidth, portrait ? 180 : 320) << name;
    EXPECT_EQ(img.fullHeight, portrait ? 320 : 180) << name;
    EXPECT_GE(img.height, portrait ? 142 : 45) << name;
    ExpectQuadrants(name, img);
  }
}

TEST_F(VideoTest, FilesWithoutAPosterSayWhy) {
  struct Case {
    const char* name;
    const formats::Why* why;
  } cases[] = {
      {"sound-only.mp4", &formats::why::kNoVideoStream},
      {"truncated.mp4", &formats::why::kCutShort},
      {"huge.mp4", &formats::why::kOverPixelLimit},
      {"endless.mkv", &formats::why::kVideoTooSlow},
  };
  for (const Case& c : cases) {
    formats::Image img;
    formats::Reason reason;
    EXPECT_FALSE(Read(c.name, img, reason)) << c.name;
    EXPECT_TRUE(reason.Is(*c.why))
        << c.name << ": " << formats::ReasonText(reason, [](int) { return std::string(); });
  }
  // Not a video at all.
  std::vector<std::uint8_t> text(4000, 'x');
  Write("text.mp4", text);
  formats::Image img;
  formats::Reason reason;
  EXPECT_FALSE(Read("text.mp4", img, reason));
  EXPECT_FALSE(reason.empty());
}

// A video under another name is still read as one, and a picture named as a
// video is read as what it holds.
TEST_F(VideoTest, VideosAreKnownByWhatTheyHold) {
  const formats::Format* jpeg = formats::FindFormat(".jpg");
  const formats::Format* video = formats::FindFormat(".mp4");
  ASSERT_TRUE(jpeg != nullptr && video != nullptr);
  for (const char* name : {"h264.mp4", "portrait-hevc.mov", "vp9.webm", "white-start.webm",
                           "mpeg4.avi", "faststart.mp4", "unknown-length.mkv"}) {
    std::vector<std::uint8_t> head;
    ASSERT_TRUE(formats::LoadFileBytes(folder_ + name, head)) << name;
    head.resize(std::min(head.size(), formats::kSignatureBytes));
    EXPECT_TRUE(formats::IsVideo(formats::FormatOfContent(*jpeg, head))) << name;
  }
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  EXPECT_FALSE(formats::IsVideo(formats::FormatOfContent(*video, png)));
}

TEST_F(VideoTest, WhatThePagesShow) {
  struct Case {
    const char* name;
    const char* mediaType;
    double seconds;
  } cases[] = {
      {"h264.mp4", "video/mp4", 4.0},  {"vp9.webm", "video/webm", 4.0},
      {"portrait-hevc.mov", "", 4.0},  {"mpeg4.avi", "", 4.0},
      {"unknown-length.mkv", "", 0.0},
  };
  for (const Case& c : cases) {
    formats::VideoInfo info;
    ASSERT_TRUE(formats::ReadVideoInfoFile(folder_ + c.name, info)) << c.name;
    EXPECT_EQ(info.mediaType, c.mediaType) << c.name;
    EXPECT_NEAR(info.seconds, c.seconds, 0.2) << c.name;
  }
  EXPECT_EQ(formats::DurationText(7.4), "0:07");
  EXPECT_EQ(formats::DurationText(750), "12:30");
  EXPECT_EQ(formats::DurationText(3723), "1:02:03");
}

TEST(PlayMark, DarkDiscAndLightTriangleInTheMiddle) {
  formats::Image img;
  ASSERT_TRUE(img.Allocate(100, 60, 3, 128));
  formats::DrawPlayMark(img);
  auto grey = [&](int x, int y) { return img.Row(y)[x * 3]; };
  EXPECT_GT(grey(50, 30), 200);      // the triangle
  EXPECT_LT(grey(50, 30 - 7), 100);  // the disc above it
  EXPECT_EQ(grey(5, 5), 128);        // the picture around it
}

}  // namespace
