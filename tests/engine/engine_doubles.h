// Test doubles and helpers shared by the engine's tests: a reporter that
// records what a run reports, and small file and picture helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "generation/Engine.h"
#include "generation/formats/image.h"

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

  void SetBusy(bool b) override {
    busy = b;
    if (b) abort = false;
    log.push_back(b ? "busy" : "idle");
  }
  bool AbortRequested() override { return abort; }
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

  const RunCounters& Last() const { return shown.back(); }

 private:
  void Line(const std::string& line) {
    log.push_back(line);
    if (abortWhen && abortWhen(*this)) abort = true;
  }
};

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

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
