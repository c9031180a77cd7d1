// crc_bench FILE [ROUNDS]: GB/s (10^9 bytes per second) of ReadCRC and of
// zlib's crc32() over the same file, best of ROUNDS runs each. zlib gets the
// file in 256 KiB fread() blocks, the way ReadCRC reads it.
#include <dlfcn.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "crc/zentcrc.h"

namespace {

// Every fread in ReadBlocks asks for this many bytes, and the buffer is sized to it.
constexpr size_t kBlock = 256 * 1024;

// Calls `run` `rounds` times and keeps the shortest wall time in seconds; with `rounds` of zero or
// less it returns 1e300, which drives every printed rate to about zero.
double BestSeconds(int rounds, const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = took.count() < best ? took.count() : best;
  }
  return best;
}

// Feeds the file to consume() in blocks; returns the byte count.
size_t ReadBlocks(const char* path,
                  const std::function<void(const unsigned char*, size_t)>& consume) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::perror(path);
    // A file that cannot be opened ends the whole process with status 1, so no round is ever timed
    // on a missing file.
    std::exit(1);
  }
  // The stream is unbuffered, so each fread goes to the file in kBlock pieces instead of through
  // stdio's own buffer.
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::vector<unsigned char> buffer(kBlock);
  size_t total = 0;
  // The loop ends when fread returns 0, at end of file or on a read error; a short last block is
  // passed on with its real length.
  for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) != 0;) {
    consume(buffer.data(), got);
    total += got;
  }
  std::fclose(file);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  // ReadCRC comes from the ZENTCRC_LIBRARY shared object, loaded at run time with every symbol
  // resolved now.
  void* library = dlopen(ZENTCRC_LIBRARY, RTLD_NOW);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto readCrc = reinterpret_cast<ReadCRCFunction>(dlsym(library, "ReadCRC"));
  if (readCrc == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }

  size_t size = 0;
  uLong zlibValue = 0;
  // Only this read-only round stores `size`, which every rate below divides by.
  const double readOnly =
      BestSeconds(rounds, [&] { size = ReadBlocks(path, [](const unsigned char*, size_t) {}); });
  const double zlib = BestSeconds(rounds, [&] {
    // crc32 with a null buffer returns the starting value, so each round checksums the file from
    // scratch.
    zlibValue = crc32(0L, Z_NULL, 0);
    ReadBlocks(path, [&](const unsigned char* p, size_t n) {
      zlibValue = crc32(zlibValue, p, static_cast<uInt>(n));
    });
  });
  uint32_t ours = 0;
  const double zent = BestSeconds(rounds, [&] { ours = readCrc(path, 0); });
  // The variable is set only around this second ReadCRC timing and removed afterwards, so the
  // earlier round runs without it; the output labels this result "tables only".
  setenv("ZENTCRC_PORTABLE", "1", 1);
  uint32_t portable = 0;
  const double tables = BestSeconds(rounds, [&] { portable = readCrc(path, 0); });
  unsetenv("ZENTCRC_PORTABLE");

  const auto gbps = [&](double seconds) { return static_cast<double>(size) / seconds / 1e9; };
  std::printf("file: %zu bytes, best of %d runs, GB = 10^9 bytes\n", size, rounds);
  std::printf("fread only (no checksum)      %6.2f GB/s\n", gbps(readOnly));
  std::printf("zlib crc32()                  %6.2f GB/s  (0x%08lX)\n", gbps(zlib), zlibValue);
  std::printf("ReadCRC                       %6.2f GB/s  (0x%08X)\n", gbps(zent), ours);
  std::printf("ReadCRC, tables only          %6.2f GB/s  (0x%08X)\n", gbps(tables), portable);
  // zlib time over ReadCRC time, so a value above 1 means ReadCRC was faster.
  std::printf("ratio ReadCRC / zlib crc32()  %6.2fx\n", zlib / zent);
  // Only the two ReadCRC results decide the exit status; a zlib value that differs is printed but
  // not checked.
  if (ours != portable) {
    std::printf("MISMATCH between the wide and the table path\n");
    return 1;
  }
  return 0;
}
