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
#include "generation/Generation.h"

namespace {

class BenchSettings final : public RunSettings {
 public:
  BenchSettings(std::string folder, int workers) : folder_(std::move(folder)), workers_(workers) {}
  std::vector<std::string> PictureMasks() override {
    return {"*.jpg", "*.jpeg", "*.png", "*.tif", "*.tiff"};
  }
  std::vector<std::string> PictureFolders() override { return {folder_}; }
  int ThumbnailWidth() override { return 100; }
  int MaxThumbnailWidth() override { return 999; }
  bool KeepRatio() override { return true; }
  int JpegQuality() override { return 50; }
  std::string ThumbnailFolder() override { return "Smallprev"; }
  std::string ThumbnailPrefix() override { return "Small"; }
  bool UpdateOnly() override { return false; }
  bool Statistics() override { return true; }
  bool Preview() override { return false; }
  int Workers() override { return workers_; }
  std::string PageTitle() override { return ""; }
  std::string PageName() override { return ""; }
  int PicturesPerPage() override { return 0; }
  int FirstPageNumber() override { return 1; }
  int PictureBorder() override { return 0; }
  bool TableLayout() override { return false; }
  int TableColumns() override { return 1; }
  int TableBorder() override { return 0; }
  int TableAlignmentIndex() override { return 0; }
  bool ShowFileSize() override { return false; }
  std::vector<std::string> HeaderLines() override { return {}; }
  std::vector<std::string> FooterLines() override { return {}; }
  std::array<std::string, 5> MetaContents() override { return {}; }
  std::uint32_t BackgroundColor() override { return 0; }
  std::uint32_t TextColor() override { return 0; }
  std::string Version() override { return ""; }
  std::string LanguageText(int) override { return ""; }

 private:
  std::string folder_;
  int workers_;
};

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
  BenchSettings settings(argv[1], argc == 3 ? std::atoi(argv[2]) : 0);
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
