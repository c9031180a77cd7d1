// Times the collection step of a run over one folder tree, in the process:
// the walk for every picture type ticked in a new installation (counting, as
// the runs do, the files of the types not ticked) and the one sort of the
// list. Prints the seconds of each round, then the files found and left out.
//   bench_collection FOLDER [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "generation/Collection.h"
#include "generation/FixedRunSettings.h"

namespace {

class QuietReporter : public RunReporter {
 public:
  void SetBusy(bool) override {}
  bool AbortRequested() override { return false; }
  void ProcessEvents() override {}
  void ShowCounters(const RunCounters&) override {}
  void ActionLine(int, const std::string&) override {}
  void ErrorLine(int, const std::string&) override {}
  void ShowPreview(const formats::Image&) override {}
  void StartStatistics() override {}
  void RecordTick(std::uint32_t, std::uint32_t) override {}
  void UpdateStatistics() override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_collection FOLDER [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  FixedRunSettings settings;
  settings.folders = {argv[1]};
  settings.masks = {"*.jpg",  "*.jpeg", "*.jpe",  "*.png",  "*.gif",  "*.tif",
                    "*.tiff", "*.bmp",  "*.webp", "*.heic", "*.heif", "*.avif"};
  QuietReporter reporter;
  TFileList list;
  FileList = &list;
  int found = 0;
  int leftOut = 0;
  for (int round = 0; round < rounds; ++round) {
    std::map<std::string, int> types;
    const auto start = std::chrono::steady_clock::now();
    CollectPictures(settings, reporter, false, &types);
    found = FileList->Count();  // sorted here, once
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.4f\n", took.count());
    FileList->Clear();
    leftOut = 0;
    for (const auto& [type, count] : types) leftOut += count;
  }
  std::printf("files %d\n", found);
  std::printf("left out %d\n", leftOut);
  FileList = nullptr;
  return 0;
}
