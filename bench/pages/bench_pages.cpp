// The page run over one folder through the engine, no window, in either page
// style, and what it needs first: a folder of pictures with captions and
// dates, and their thumbnails (and previews) made once.
//   bench_pages make FOLDER COUNT          COUNT small photographs with metadata
//   bench_pages thumbnails FOLDER STYLE     their thumbnails (classic or gallery)
//   bench_pages pages FOLDER STYLE          the pages; prints "PAGES SECONDS"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <string>

#include "generation/Collection.h"
#include "generation/Engine.h"
#include "generation/FixedRunSettings.h"
#include "generation/Generation.h"
#include "generation/formats/jpeg.h"

namespace fs = std::filesystem;

namespace {

class BenchReporter final : public RunReporter {
 public:
  RunCounters last;
  void SetBusy(bool) override {}
  bool AbortRequested() override { return false; }
  void ShowCounters(const RunCounters& c) override { last = c; }
  void ActionLine(int, const std::string&) override {}
  void ErrorLine(int, const std::string& subject) override {
    std::fprintf(stderr, "failed: %s\n", subject.c_str());
  }
  void ShowPreview(const formats::Image&) override {}
  void StartStatistics() override {}
  void RecordTick(std::uint32_t, std::uint32_t) override {}
  void UpdateStatistics() override {}
};

// A 320 × 240 photograph with a caption, a date and a position, copied COUNT times.
int Make(const fs::path& folder, int count) {
  fs::create_directories(folder);
  formats::Image img;
  img.Allocate(320, 240, 3);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      img.Set(x, y, static_cast<std::uint8_t>(x * 255 / 320), static_cast<std::uint8_t>(y),
              static_cast<std::uint8_t>((x ^ y) & 255));
    }
  }
  const fs::path first = folder / "photo 00001.jpg";
  if (!formats::WriteJpegFile(img, 85, first.string(), nullptr)) return 1;
  auto image = Exiv2::ImageFactory::open(first.string());
  image->readMetadata();
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Camera";
  exif["Exif.Image.ImageDescription"] = "A caption of some length, as people write them";
  exif["Exif.Photo.DateTimeOriginal"] = "2023:07:14 10:11:12";
  exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 0/1";
  exif["Exif.GPSInfo.GPSLongitude"] = "2/1 21/1 0/1";
  image->setExifData(exif);
  image->writeMetadata();
  char name[32];
  for (int i = 2; i <= count; ++i) {
    std::snprintf(name, sizeof name, "photo %05d.jpg", i);
    fs::copy_file(first, folder / name, fs::copy_options::overwrite_existing);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s make FOLDER COUNT | thumbnails|pages FOLDER classic|gallery\n",
                 argv[0]);
    return 2;
  }
  const std::string what = argv[1];
  if (what == "make") return Make(argv[2], std::atoi(argv[3]));
  FixedRunSettings settings;
  settings.folders = {argv[2]};
  settings.galleryStyle = std::string(argv[3]) == "gallery";
  settings.picturesPerPage = 100;
  settings.tableLayout = true;
  settings.tableColumns = 5;
  settings.showFileSize = true;
  BenchReporter reporter;
  const auto start = std::chrono::steady_clock::now();
  if (what == "thumbnails") {
    GenerateThumbnails(settings, reporter);
  } else {
    GenerateHtmlPages(settings, reporter);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d %.3f\n", reporter.last.written, seconds);
  return reporter.last.errors == 0 ? 0 : 1;
}
