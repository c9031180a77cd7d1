// The shared pieces every legacy reader stands on: the bounded reader, the
// size checks, PackBits, bit unpacking, palettes and scaling, row flips.
#include "generation/formats/reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "generation/formats/formats.h"
#include "generation/formats/image.h"
#include "generation/formats/jpeg.h"

using namespace formats;

namespace {

// Each read moves the position on; the le reads put the first byte lowest and the be reads put it
// highest, so bytes 2,3 give 0x0302 and bytes 4,5 give 0x0405.
TEST(Reader, ReadsBothByteOrders) {
  const std::vector<std::uint8_t> d = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Reader r(d);
  EXPECT_EQ(r.u8(), 1);
  EXPECT_EQ(r.u16le(), 0x0302);
  EXPECT_EQ(r.u16be(), 0x0405);
  EXPECT_EQ(r.u32le(), 0x09080706u);
  // After 1+2+2+4 = 9 of the 12 bytes have been read, 3 remain.
  EXPECT_EQ(r.remaining(), 3u);
  EXPECT_EQ(r.u32be(), 0u);  // only 3 left: fails
  EXPECT_FALSE(r.ok());
  // A failed reader returns 0 even though 3 bytes are still there, so failure lasts.
  EXPECT_EQ(r.u8(), 0);  // stays failed
}

TEST(Reader, SeekSkipMatchAndBytes) {
  const std::vector<std::uint8_t> d = {'A', 'B', 'C', 0xFF, 0xFE};
  Reader r(d);
  // A prefix that doesn't fit leaves the position where it was, and the ok() below shows that it
  // doesn't fail the reader.
  EXPECT_FALSE(r.match("AC"));
  EXPECT_EQ(r.pos(), 0u);
  EXPECT_TRUE(r.match("AB"));
  // 'C' is 0x43 and 0xFF follows it, read high byte first.
  EXPECT_EQ(r.i16be(), static_cast<std::int16_t>(0x43FF));
  // Seeking to exactly the end, 5 of 5, is allowed; has() only asks, so has(1) at the end fails
  // nothing.
  EXPECT_TRUE(r.seek(5));
  EXPECT_TRUE(r.has(0));
  EXPECT_FALSE(r.has(1));
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.seek(1));
  // From position 1, 4 bytes reach exactly the end; the next byte asked for gives an empty span
  // and fails the reader.
  EXPECT_EQ(r.bytes(4).size(), 4u);
  EXPECT_TRUE(r.bytes(1).empty());
  EXPECT_FALSE(r.ok());
  Reader s(d);
  // One byte past the end is refused by both skip and seek; fresh readers keep each failure apart.
  EXPECT_FALSE(s.skip(6));
  Reader t(d);
  EXPECT_FALSE(t.seek(6));
}

TEST(Reader, HoldsChecksWithoutOverflow) {
  const std::vector<std::uint8_t> d(100);
  Reader r(d);
  r.skip(10);
  // After skipping 10 of the 100 bytes, 90 remain: 30 records of 3 fit, but 31 records need 93
  // bytes.
  EXPECT_TRUE(Holds(r, 90));
  EXPECT_TRUE(Holds(r, 30, 3));
  EXPECT_FALSE(Holds(r, 31, 3));
  // 2^62 × 8 = 2^65, which wraps to 0 in 64 bits, so a plain multiply would pass; Holds must
  // refuse it.
  EXPECT_FALSE(Holds(r, std::uint64_t{1} << 62, 8));  // the product would wrap
  // Zero records of any size need no bytes.
  EXPECT_TRUE(Holds(r, 5, 0));
  r.skip(1000);  // a failed reader holds nothing
  // Once the reader has failed, even zero bytes are refused.
  EXPECT_FALSE(Holds(r, 0));
}

TEST(Reader, PackBits) {
  // Literal of 3, run of 4 × 0xAA, no-op 128, literal of 1.
  const std::vector<std::uint8_t> d = {2, 1, 2, 3, 0xFD, 0xAA, 0x80, 0, 9};
  // Header n ≥ 0 copies the next n+1 bytes (2 gives 1,2,3); 0xFD is -3 and repeats the next byte
  // 1-(-3) = 4 times; 0x80 is skipped; 0 copies the 9. That makes exactly 8 bytes and uses all 9
  // input bytes.
  Reader r(d);
  std::vector<std::uint8_t> out(8);
  ASSERT_TRUE(UnpackPackBits(r, out.data(), out.size()));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3, 0xAA, 0xAA, 0xAA, 0xAA, 9}));
  EXPECT_EQ(r.remaining(), 0u);

  // A run overshooting the wanted size is cut; running out of data fails.
  const std::vector<std::uint8_t> run = {0x81, 7};
  // 0x81 is -127, a run of 128 sevens; cut to the 5 wanted, it succeeds.
  Reader r2(run);
  std::vector<std::uint8_t> few(5);
  ASSERT_TRUE(UnpackPackBits(r2, few.data(), few.size()));
  EXPECT_EQ(few, std::vector<std::uint8_t>(5, 7));
  Reader r3(run);
  std::vector<std::uint8_t> many(200);
  // The same run gives only 128 of the 200 bytes wanted before the data ends.
  EXPECT_FALSE(UnpackPackBits(r3, many.data(), many.size()));
  const std::vector<std::uint8_t> cut = {5, 1, 2};
  Reader r4(cut);
  // Header 5 asks for 6 literal bytes, but only 2 follow.
  EXPECT_FALSE(UnpackPackBits(r4, many.data(), 6));
}

TEST(Reader, UnpackBitsAndRowBytes) {
  const std::uint8_t src[] = {0b10110010, 0b01000000};
  std::uint8_t out[10] = {};
  // Pixels come out most significant bit first: 10110010, then the top two bits 01 of the second
  // byte.
  UnpackBits(src, 1, 10, out);
  EXPECT_EQ((std::vector<std::uint8_t>(out, out + 10)),
            (std::vector<std::uint8_t>{1, 0, 1, 1, 0, 0, 1, 0, 0, 1}));
  // Two-bit pixels 10,11,00,10,01 give 2,3,0,2,1.
  UnpackBits(src, 2, 5, out);
  EXPECT_EQ((std::vector<std::uint8_t>(out, out + 5)), (std::vector<std::uint8_t>{2, 3, 0, 2, 1}));
  UnpackBits(src, 4, 3, out);
  // Four-bit pixels 1011, 0010, 0100 give 11, 2, 4.
  EXPECT_EQ((std::vector<std::uint8_t>(out, out + 3)), (std::vector<std::uint8_t>{11, 2, 4}));
  // At 8 bits the bytes are copied as they are.
  UnpackBits(src, 8, 2, out);
  EXPECT_EQ(out[1], 0b01000000);

  // RowBytes(width, bits per pixel, alignment): 7 one-bit pixels need 1 byte, and aligned to 2
  // that becomes 2; 9 pixels already need 2.
  EXPECT_EQ(RowBytes(7, 1), 1u);
  EXPECT_EQ(RowBytes(7, 1, 2), 2u);
  EXPECT_EQ(RowBytes(9, 1, 2), 2u);
  // 5 × 24 bits is 15 bytes, rounded up to a multiple of 4: 16.
  EXPECT_EQ(RowBytes(5, 24, 4), 16u);
  // A negative width, or a row of 2^40 bytes, gives 0 instead of a size.
  EXPECT_EQ(RowBytes(-1, 8), 0u);
  EXPECT_EQ(RowBytes(std::int64_t{1} << 40, 8), 0u);
}

TEST(Reader, PalettesAndScaling) {
  // Four grey levels go up in steps of 255/3 = 85: 0, 85, 170, 255.
  const Palette grey = GreyPalette(4);
  EXPECT_EQ(grey[0].r, 0);
  EXPECT_EQ(grey[1].g, 85);
  EXPECT_EQ(grey[3].b, 255);
  const Palette ega = EgaPalette();
  EXPECT_EQ(ega[6].r, 170);
  EXPECT_EQ(ega[6].g, 85);
  EXPECT_EQ(ega[15].b, 255);

  // The results agree with copying the top bits into the low ones: four-bit 8 gives 8·17 = 136,
  // five-bit 16 gives 128|4 = 132, six-bit 32 gives 128|2 = 130.
  EXPECT_EQ(Scale4(15), 255);
  EXPECT_EQ(Scale4(8), 136);
  EXPECT_EQ(Scale5(31), 255);
  EXPECT_EQ(Scale5(16), 132);
  EXPECT_EQ(Scale5(0), 0);
  EXPECT_EQ(Scale6(63), 255);
  EXPECT_EQ(Scale6(32), 130);
  // v·255/max is rounded: 500 of 1000 is 127.5, giving 128; 0x8000 of 65535 is just above 127.5,
  // giving 128; values past max stay at 255, and a max of 0 gives 0.
  EXPECT_EQ(ScaleToByte(500, 1000), 128);
  EXPECT_EQ(ScaleToByte(1000, 1000), 255);
  EXPECT_EQ(ScaleToByte(2000, 1000), 255);
  EXPECT_EQ(ScaleToByte(1, 0), 0);
  EXPECT_EQ(ScaleToByte(0x8000, 65535), 128);

  // Palette entries left unset are zero, so index 0 maps to black.
  Palette pal{};
  pal[2] = {10, 20, 30};
  const std::uint8_t idx[] = {2, 0};
  std::uint8_t rgb[6], rgba[8];
  PaletteToRgb(idx, 2, pal, rgb);
  EXPECT_EQ((std::vector<std::uint8_t>(rgb, rgb + 6)),
            (std::vector<std::uint8_t>{10, 20, 30, 0, 0, 0}));
  // With 4 channels, each pixel gets an opaque alpha of 255 after its colour.
  PaletteToRgb(idx, 2, pal, rgba, 4);
  EXPECT_EQ((std::vector<std::uint8_t>(rgba, rgba + 8)),
            (std::vector<std::uint8_t>{10, 20, 30, 255, 0, 0, 0, 255}));
}

TEST(Image, LimitsAndFlips) {
  // Zero or negative sides are refused, and so is 2^20 × 2^20 = 2^40 pixels.
  EXPECT_FALSE(DimensionsOk(0, 5));
  EXPECT_FALSE(DimensionsOk(5, -1));
  EXPECT_FALSE(DimensionsOk(1 << 20, 1 << 20));
  EXPECT_TRUE(DimensionsOk(100, 100));
  Image bad;
  EXPECT_FALSE(bad.Allocate(0, 1, 3));
  // Three channels are accepted and two are not; a refused allocation leaves pixels empty.
  EXPECT_FALSE(bad.Allocate(1, 1, 2));
  EXPECT_TRUE(bad.pixels.empty());

  Image img;
  ASSERT_TRUE(img.Allocate(3, 2, 3));
  // Red holds x, green holds y and blue is always 9, so each flip can be traced pixel by pixel.
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x)
      img.Set(x, y, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9);
  }
  FlipVertical(img);
  // After the vertical flip, row 0 holds the old row 1, whose green is 1.
  EXPECT_EQ(img.At(0, 0)[1], 1);
  EXPECT_EQ(img.At(2, 1)[1], 0);
  FlipHorizontal(img);
  // The horizontal flip swaps columns 0 and 2, leaves the middle column in place and moves all of
  // a pixel's channels together.
  EXPECT_EQ(img.At(0, 0)[0], 2);
  EXPECT_EQ(img.At(2, 0)[0], 0);
  EXPECT_EQ(img.At(1, 1)[0], 1);
  EXPECT_EQ(img.At(1, 1)[2], 9);
}

// A pipe or device named like a picture is refused at once; before, open()
// on a pipe waited for a writer for ever. The watchdog stands in for that
// writer after a few seconds, so a regression fails instead of hanging.
TEST(PictureFiles, PipesAndDevicesAreRefusedWithoutBlocking) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps runs going at the same time from sharing a pipe.
  const fs::path dir = fs::temp_directory_path() / ("galvora-pipe-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string pipe = (dir / "b.jpg").string(), plain = (dir / "a.jpg").string();
  // mkfifo makes the named pipe that a blocking open() for reading would wait on.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  std::ofstream(plain) << "abc";
  std::atomic<bool> done = false, blocked = false;
  std::thread watchdog([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // First the watchdog waits up to 5 seconds, or less if the loads finish sooner.
    while (!done && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!done) {
      // Succeeds only while a reader holds the pipe open.
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      // blocked records that some load had the pipe open for reading, which is what the test
      // forbids.
      if (fd >= 0) {
        blocked = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::vector<std::uint8_t> bytes;
  int w = 0, h = 0;
  // Neither the byte loader nor the JPEG size probe may open the pipe for reading.
  EXPECT_FALSE(LoadFileBytes(pipe, bytes));
  EXPECT_FALSE(ReadJpegSize(pipe, w, h));
  // /dev/zero is a device that never runs out of bytes, and a directory is no file; both must be
  // refused.
  EXPECT_FALSE(LoadFileBytes("/dev/zero", bytes));
  EXPECT_FALSE(LoadFileBytes(dir.string(), bytes));
  // done ends the watchdog in either phase, so join returns soon after.
  done = true;
  watchdog.join();
  EXPECT_FALSE(blocked);
  ASSERT_TRUE(LoadFileBytes(plain, bytes));
  EXPECT_EQ(bytes.size(), 3u);
  // For a regular file the result is an open FILE* that the caller closes.
  std::FILE* f = OpenPictureFile(plain);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);  // ordinary reads after the check
  std::fclose(f);
  fs::remove_all(dir);
}

}  // namespace
