// A decoded picture and the limits every reader checks before allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace formats {

// Largest picture, in pixels, that any reader accepts.
#ifdef GALVORA_MAX_PIXELS
inline constexpr std::uint64_t kMaxPixels = GALVORA_MAX_PIXELS;
#else
inline constexpr std::uint64_t kMaxPixels = 400'000'000;
#endif

// Largest memory a picture decoded whole may take, counting every full-size
// buffer its reader holds at once. With the program and the file's bytes
// this keeps a run under 512 MB, and under 256 MB for a file below 1 MB.
// Larger pictures are read only by readers that reduce while decoding.
inline constexpr std::uint64_t kMaxPictureBytes =
    kMaxPixels * 4 < (std::uint64_t{192} << 20) ? kMaxPixels * 4 : std::uint64_t{192} << 20;

// The memory promise: while one picture is read, the program stays within
// 512 MB, and within 256 MB for a file below 1 MB. MemoryBudget is what a
// reader may spend on a file of `fileBytes` bytes beyond what the program
// holds anyway: the file's bytes it keeps, its libraries' buffers and its own.
inline constexpr std::uint64_t kSmallFileBytes = std::uint64_t{1} << 20;
std::uint64_t MemoryBudget(std::uint64_t fileBytes);

// True when a picture of w × h pixels may be allocated: both sides positive
// and the pixel count within kMaxPixels.
bool DimensionsOk(std::int64_t w, std::int64_t h);
// DimensionsOk, and w × h pixels of `bytesPerPixel` bytes (all the reader's
// full-size buffers together) within kMaxPictureBytes.
bool BufferOk(std::int64_t w, std::int64_t h, std::uint64_t bytesPerPixel);

struct Reason;
// For readers that do not yet note their reasons for their Source (reason.h):
// why the last picture read on this thread failed, "damaged data" or the
// pixel limit. ReadFlattened clears the note, and takes it when the reader
// gave no reason of its own.
void NoteFailure(const char* what);
Reason TakeNotedFailure();
void ClearFailure();

// 8-bit samples, rows top-down, no padding. Three channels are RGB, four are
// RGBA with straight (not premultiplied) alpha.
struct Image {
  int width = 0;
  int height = 0;
  int channels = 3;
  // The picture's own size when a reader decoded it reduced (a JPEG decoded at
  // 1/2, 1/4 or 1/8); 0 means width and height are the picture's size.
  int fullWidth = 0;
  int fullHeight = 0;
  std::vector<std::uint8_t> pixels;
  // The embedded ICC profile that describes the samples (RGB, or grey for a
  // grey picture), shared between copies; null means sRGB (colour.h).
  std::shared_ptr<const std::vector<std::uint8_t>> iccProfile;

  // Sizes the buffer for w × h pixels of the given channel count, filled with
  // `fill`. False (and nothing allocated) when BufferOk fails.
  bool Allocate(int w, int h, int channelCount, std::uint8_t fill = 0);

  std::size_t Stride() const { return static_cast<std::size_t>(width) * channels; }
  std::uint8_t* Row(int y) { return pixels.data() + Stride() * y; }
  const std::uint8_t* Row(int y) const { return pixels.data() + Stride() * y; }
  std::uint8_t* At(int x, int y) { return Row(y) + static_cast<std::size_t>(x) * channels; }

  // Writes one pixel; alpha is ignored for three-channel pictures.
  void Set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    std::uint8_t* p = At(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    if (channels == 4) p[3] = a;
  }
};

// Reverse the row order (bottom-up storage to top-down) / the pixel order
// within each row (right-to-left storage).
void FlipVertical(Image& img);
void FlipHorizontal(Image& img);

// Turns a picture stored with EXIF/TIFF orientation `orientation` (1-8: 1 is
// upright, 5-8 swap the axes) upright; fullWidth and fullHeight follow.
// Values outside 2-8 leave it as it is. False when out of memory.
bool MakeUpright(Image& img, int orientation);

}  // namespace formats
