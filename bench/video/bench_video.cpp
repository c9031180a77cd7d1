// Reads one video's poster as a thumbnail run does and prints what it took:
//   bench_video FILE [WIDTH [PREVIEW]]
// WIDTH is the thumbnail's (100 by default); PREVIEW, when given, the
// gallery's preview side, which the poster must cover too.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "generation/formats/formats.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_video FILE [WIDTH [PREVIEW]]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int width = argc > 2 ? std::atoi(argv[2]) : 100;
  const int preview = argc > 3 ? std::atoi(argv[3]) : 0;
  const formats::Format* format = formats::FindFormat(formats::LowerExtension(path));
  if (format == nullptr) {
    std::fprintf(stderr, "bench_video: not a video type: %s\n", path.c_str());
    return 2;
  }
  timespec cpu0{}, cpu1{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
  const auto start = std::chrono::steady_clock::now();
  formats::Image poster;
  formats::Reason reason;
  const bool ok = formats::ReadFlattenedFile(*format, path, preview > 0 ? 2 * width : width, true,
                                             poster, preview, &reason);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
  const double cpuMs =
      (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
  if (ok) {
    std::printf("poster %dx%d, %.0f ms, processor %.0f ms\n", poster.width, poster.height, ms,
                cpuMs);
  } else {
    std::printf("none (%s), %.0f ms\n",
                formats::ReasonText(reason, [](int) { return std::string(); }).c_str(), ms);
  }
  return ok ? 0 : 1;
}
