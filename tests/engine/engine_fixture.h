// The engine's test doubles: settings held as values and a reporter that
// records everything a run reports, and a fixture with a temporary folder
// and pictures made on demand.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "generation/Collection.h"
#include "generation/Engine.h"
#include "generation/FixedRunSettings.h"
#include "generation/Generation.h"
#include "generation/formats/jpeg.h"
#include "platform/ticks.h"

namespace fs = std::filesystem;

// The engine's settings for these tests; the thumbnail width can follow the
// number of times the run asked for it.
class FakeSettings : public FixedRunSettings {
 public:
  // Called each time the run asks for the thumbnail width.
  std::function<int(int calls)> widthAt;
  // Counts only the calls answered by widthAt; when widthAt is unset the inherited width is
  // returned and this stays unchanged.
  int widthCalls = 0;

  // One worker by default, so a test asks for parallel runs by raising workers itself.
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
  // The count is passed before it is raised, so the first call sees 0: with widthAt = call < 3 ?
  // 100 : 40, calls 0, 1 and 2 get 100 and every later call gets 40.
  int ThumbnailWidth() override { return widthAt ? widthAt(widthCalls++) : width; }
  // Every key gets a text naming its number, never an empty one.
  std::string LanguageText(int key) override { return "text " + std::to_string(key); }
};

// Records everything a run reports, in order.
class RecordingReporter : public RunReporter {
 public:
  std::vector<std::string> log;  // action and error lines, busy changes
  std::vector<RunCounters> shown;
  std::vector<std::pair<int, int>> previews;
  int ticks = 0;
  bool busy = false;
  bool abort = false;
  // When set, asked after each line: true requests the abort.
  std::function<bool(const RecordingReporter&)> abortWhen;
  // When set, called once a thumbnail run has collected its pictures.
  std::function<void()> afterCollection;

  // Going busy clears any abort left from an earlier run, so a reporter reused for a second run
  // starts it unaborted; each change is logged as "busy" or "idle".
  void SetBusy(bool b) override {
    busy = b;
    if (b) abort = false;
    log.push_back(b ? "busy" : "idle");
  }
  bool AbortRequested() override { return abort; }
  // Nothing to pump: the run proceeds without any event loop.
  void ProcessEvents() override {}
  void ShowCounters(const RunCounters& c) override { shown.push_back(c); }
  void ActionLine(int key, const std::string& subject) override {
    Line("action " + std::to_string(key) + " " + subject);
  }
  void ErrorLine(int key, const std::string& subject) override {
    Line("error " + std::to_string(key) + " " + subject);
  }
  void ShowPreview(const formats::Image& image) override {
    previews.emplace_back(image.width, image.height);
  }
  void StartStatistics() override {
    if (afterCollection) afterCollection();
  }
  void RecordTick(std::uint32_t, std::uint32_t) override { ++ticks; }
  void UpdateStatistics() override {}

  // Needs at least one ShowCounters call first, since it reads the back of shown.
  const RunCounters& Last() const { return shown.back(); }

 private:
  // abortWhen sees the log with this line already added: a check for log.size() == 2 trips on the
  // first line after "busy".
  void Line(const std::string& line) {
    log.push_back(line);
    if (abortWhen && abortWhen(*this)) abort = true;
  }
};

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parent folders are made first; empty bytes still leave an empty file behind, as empty.gif needs.
inline void WriteAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Red grows across x and green down y, both below 255 because x < w and y < h; blue also shifts by
// seed * 40, so different seeds give different pictures of one size.
inline formats::Image Gradient(int w, int h, int seed) {
  formats::Image img;
  img.Allocate(w, h, 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      img.Set(x, y, static_cast<std::uint8_t>(x * 255 / w), static_cast<std::uint8_t>(y * 255 / h),
              static_cast<std::uint8_t>((x + y + seed * 40) & 255));
    }
  }
  return img;
}

// A fixed linear congruential step per byte, keeping the bits from 16 up: the same n and seed
// always give the same bytes.
inline std::string Noise(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

class EngineTest : public ::testing::Test {
 protected:
  // The folder is named after the run's random seed and the test, and is emptied before use in
  // case it is left over; the run's only folder is this root.
  void SetUp() override {
    FileList = new TFileList;
    root_ = fs::temp_directory_path() /
            ("galvora-engine-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    settings_.folders = {root_.string()};
  }
  // The tick source is reset so a clock set by one test does not reach the next.
  void TearDown() override {
    platform::SetTickSource({});
    delete FileList;
    FileList = nullptr;
    fs::remove_all(root_);
  }
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
  // The ASSERT inside returns only from this helper, not from the calling test.
  void Jpeg(const std::string& relative, int w, int h, int seed = 0) {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    ASSERT_TRUE(formats::WriteJpegFile(Gradient(w, h, seed), 90, Path(relative), nullptr));
  }
  // The QImage wraps g's pixel buffer with g's stride as its line length, so g must outlive the
  // save.
  void Qt(const std::string& relative, int w, int h, const char* format) {
    const formats::Image g = Gradient(w, h, 3);
    const QImage img(g.pixels.data(), w, h, static_cast<qsizetype>(g.Stride()),
                     QImage::Format_RGB888);
    fs::create_directories(fs::path(Path(relative)).parent_path());
    ASSERT_TRUE(img.save(QString::fromStdString(Path(relative)), format));
  }
  // Good pictures of several types and sizes in two folders, and damaged ones.
  void MixedFolder() {
    // Twelve pictures from 200 × 150 to 607 × 403; with the three below and three from Qt, 18 good
    // pictures, and five damaged ones after them, 23 in all.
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
    // Reads chart.png, so it must come after that file is written; cut.png keeps its first third.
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
