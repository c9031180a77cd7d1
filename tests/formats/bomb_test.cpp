// Decompression bombs under a memory limit: the process may grow by at most
// 256 MB of address space beyond what it holds at the start, the most a
// file below 1 MB may cost. Each bomb is refused (or read small, as the GIF
// with its huge screen and the 65500 × 65500 JPEG are) without reaching it:
// no allocation may fail, so a reader that tried to allocate the claimed
// size and was stopped by the limit fails the test too.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "generation/formats/formats.h"
#include "tests/formats/bombs.h"

namespace {

// Allocations through operator new that the limit refused.
std::atomic<int> failedAllocations{0};

void* Allocate(std::size_t n) {
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  ++failedAllocations;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr std::uint64_t kHeadroom = std::uint64_t{256} << 20;

// The address space in use now (VmSize), in bytes.
std::uint64_t AddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      std::uint64_t kb = 0;
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

const formats::Format* FormatFor(const std::string& ext) { return formats::FindFormat(ext); }

TEST(BombTest, EveryBombStaysWithinTheMemoryLimit) {
  const std::vector<bombs::Bomb> all = bombs::All();
  const std::uint64_t base = AddressSpace();
  ASSERT_GT(base, 0u);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  rlimit lowered = limit;
  lowered.rlim_cur = static_cast<rlim_t>(base + kHeadroom);
  if (limit.rlim_max != RLIM_INFINITY && lowered.rlim_cur > limit.rlim_max)
    lowered.rlim_cur = limit.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);

  for (const bombs::Bomb& bomb : all) {
    const formats::Format* format = FormatFor(bomb.ext);
    ASSERT_NE(format, nullptr) << bomb.name;
    for (int width : {0, 200}) {
      formats::Source src;
      src.path = bomb.name;
      src.data = bomb.data;
      src.reduceToWidth = width;
      formats::Reason reason;
      src.reason = &reason;
      formats::Image out;
      const auto start = std::chrono::steady_clock::now();
      const bool read = formats::ReadFlattened(*format, src, out);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      const std::string why = formats::ReasonText(reason, [](int) { return std::string(); });
      std::printf("%-12s %9zu bytes  width %3d: %s in %.0f ms %s\n", bomb.name, bomb.data.size(),
                  width, read ? "read" : "refused", ms, why.c_str());
      EXPECT_EQ(read, width == 0 ? bomb.readWhole : bomb.readReduced)
          << bomb.name << " width " << width;
      // A refused bomb says why, and more than that it is damaged.
      if (!read) {
        EXPECT_FALSE(reason.empty() || reason.Is(formats::why::kDamaged))
            << bomb.name << " width " << width << ": " << why;
      }
      EXPECT_EQ(failedAllocations.exchange(0), 0)
          << bomb.name << " width " << width << ": ran into the limit";
      if (read && width > 0) {
        EXPECT_LE(out.width, 200) << bomb.name;
      }
    }
  }
  setrlimit(RLIMIT_AS, &limit);
}

// Files of 1,000 MB that hold nothing (sparse) are refused by their size,
// with the reason, by the readers that need the whole file in memory: none
// of them is read.
TEST(BombTest, HugeFilesAreNotReadWhole) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("galvora-sparse-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const char* ext : {".gif", ".webp", ".heic", ".tga", ".psd"}) {
    const std::string path = (dir / (std::string("huge") + ext)).string();
    { std::ofstream(path, std::ios::binary).put('\0'); }
    ASSERT_EQ(truncate(path.c_str(), 1000L << 20), 0) << ext;
    formats::Image out;
    formats::Reason reason;
    const std::uint64_t before = AddressSpace();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(formats::ReadFlattenedFile(*FormatFor(ext), path, 200, true, out, 0, &reason))
        << ext;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << ext;
    EXPECT_LT(AddressSpace(), before + (std::uint64_t{64} << 20)) << ext;
    EXPECT_TRUE(reason.Is(formats::why::kTooLargeWhole)) << ext;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
