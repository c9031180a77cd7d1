// Runs the program's thumbnail run and then its page run over one folder tree
// through the engine, no window, on every core: 100-pixel-wide quality-50
// thumbnails of the JPEG pictures and classic pages of 20 pictures each.
// Prints the thumbnails made, the pages written, the files removed and the
// seconds each run took.
//   bench_rerun FOLDER first|update|dry
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "generation/Collection.h"
#include "generation/Engine.h"
#include "generation/FixedRunSettings.h"
#include "generation/Generation.h"
#include "generation/Rerun.h"

namespace {

// Keeps the last counters, counts removals and prints the error lines.
class BenchReporter final : public RunReporter {
 public:
  RunCounters last;
  int removed = 0;
  void SetBusy(bool) override {}
  bool AbortRequested() override { return false; }
  void ShowCounters(const RunCounters& c) override { last = c; }
  void ActionLine(int key, const std::string&) override {
    if (key == kRemovedText || key == kWouldRemoveText) ++removed;
  }
  void ErrorLine(int, const std::string& subject) override {
    std::fprintf(stderr, "failed: %s\n", subject.c_str());
  }
  void ShowPreview(const formats::Image&) override {}
  void StartStatistics() override {}
  void RecordTick(std::uint32_t, std::uint32_t) override {}
  void UpdateStatistics() override {}
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[2] : "";
  if (mode != "first" && mode != "update" && mode != "dry") {
    std::fprintf(stderr, "usage: %s FOLDER first|update|dry\n", argv[0]);
    return 2;
  }
  FixedRunSettings settings;
  settings.masks = {"*.jpg"};
  settings.folders = {argv[1]};
  settings.statistics = false;
  settings.picturesPerPage = 20;
  settings.version = "bench";
  settings.updateOnly = mode != "first";
  DryRun dry;
  DryRun* dryRun = mode == "dry" ? &dry : nullptr;
  BenchReporter thumbnails, pages;
  auto start = std::chrono::steady_clock::now();
  GenerateThumbnails(settings, thumbnails, dryRun);
  const double thumbnailSeconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  GenerateHtmlPages(settings, pages, dryRun);
  const double pageSeconds = Seconds(start);
  std::printf("%d %d %d %.3f %.3f\n", thumbnails.last.written, pages.last.written,
              thumbnails.removed + pages.removed, thumbnailSeconds, pageSeconds);
  return 0;
}
