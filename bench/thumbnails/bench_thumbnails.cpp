// Runs the program's thumbnail run over one folder tree through the engine,
// no window: 100-pixel-wide quality-50 progressive JPEGs of every JPEG, PNG
// and TIFF picture, on every core unless told otherwise. Prints how many
// thumbnails it made and the seconds the run took.
//   bench_thumbnails FOLDER [WORKERS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "generation/Collection.h"
#include "generation/Engine.h"
#include "generation/FixedRunSettings.h"
#include "generation/Generation.h"

namespace {

// Keeps the last counters and prints the error lines.
class BenchReporter final : public RunReporter {
 public:
  RunCounters last;
  void SetBusy(bool) override {}
  bool AbortRequested() override { return false; }
  void ProcessEvents() override {}
  void ShowCounters(const RunCounters& c) override { last = c; }
  void ActionLine(int, const std::string&) override {}
  void ErrorLine(int, const std::string& subject) override {
    std::fprintf(stderr, "no thumbnail: %s\n", subject.c_str());
  }
  void ShowPreview(const formats::Image&) override {}
  void StartStatistics() override {}
  void RecordTick(std::uint32_t, std::uint32_t) override {}
  void UpdateStatistics() override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s FOLDER [WORKERS]\n", argv[0]);
    return 2;
  }
  FixedRunSettings settings;
  settings.masks = {"*.jpg", "*.jpeg", "*.png", "*.tif", "*.tiff"};
  settings.folders = {argv[1]};
  settings.workers = argc == 3 ? std::atoi(argv[2]) : 0;
  BenchReporter reporter;
  TFileList files;
  FileList = &files;
  const auto start = std::chrono::steady_clock::now();
  GenerateThumbnails(settings, reporter);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  FileList = nullptr;
  std::printf("%d %.3f\n", reporter.last.written, seconds);
  return 0;
}
