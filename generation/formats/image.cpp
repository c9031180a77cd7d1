/*
 * Holds the shared picture limits and a per-thread failure note, and transforms decoded pictures
 * in place. DimensionsOk and BufferOk gate every allocation, and DimensionsOk notes the
 * pixel-limit reason. NoteFailure and TakeNotedFailure pass a failure reason through a
 * thread_local until a caller takes it. Allocate sizes an Image, and the flips and MakeUpright
 * rearrange its pixels.
 */
#include "generation/formats/image.h"

#include <algorithm>
#include <utility>

#include "generation/formats/reason.h"

namespace formats {

namespace {
// One note per thread, so concurrent reads on different threads do not mix their reasons.
thread_local Reason failure;
}  // namespace

// The argument is not used; only the damaged-data key is recorded, and only when nothing is noted
// yet, so an earlier pixel-limit note survives.
void NoteFailure(const char*) {
  // The first reason noted is the cause; what follows is its consequence.
  if (failure.empty()) failure = Reason{why::kDamaged.key, {}};
}
Reason TakeNotedFailure() { return std::exchange(failure, Reason{}); }
void ClearFailure() { failure = Reason{}; }

bool DimensionsOk(std::int64_t w, std::int64_t h) {
  if (w <= 0 || h <= 0) return false;
  // Capping each side at 2^30 keeps the unsigned product below 2^60. A 20000 × 20000 picture gives
  // exactly 400,000,000 pixels and passes the default limit.
  if (w > (1 << 30) || h > (1 << 30) ||
      static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kMaxPixels) {
    if (failure.empty()) {
      failure = Reason{why::kOverPixelLimit.key,
                       {std::to_string(w), std::to_string(h), std::to_string(kMaxPixels)}};
    }
    return false;
  }
  return true;
}

std::uint64_t MemoryBudget(std::uint64_t fileBytes) {
  // The program itself (libraries, the run, a worker's stack) takes the rest.
  constexpr std::uint64_t kProgram = std::uint64_t{64} << 20;
  // A 500 KB file gets 256 MB − 64 MB = 192 MB; a file of 1 MB or more gets 448 MB.
  const std::uint64_t promise = std::uint64_t{fileBytes < kSmallFileBytes ? 256u : 512u} << 20;
  return promise - kProgram;
}

bool BufferOk(std::int64_t w, std::int64_t h, std::uint64_t bytesPerPixel) {
  if (!DimensionsOk(w, h)) return false;
  const auto pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  // Dividing instead of multiplying avoids overflow. With the default limits, 192 MiB / 3 bytes
  // allows 67,108,864 pixels (8192 × 8192).
  return bytesPerPixel == 0 || pixels <= kMaxPictureBytes / bytesPerPixel;
}

bool Image::Allocate(int w, int h, int channelCount, std::uint8_t fill) {
  // A non-positive channel count is checked as 1 byte per pixel, then refused by the 3-or-4 test.
  // On failure the image keeps its old contents.
  if (!BufferOk(w, h, channelCount > 0 ? static_cast<std::uint64_t>(channelCount) : 1) ||
      (channelCount != 3 && channelCount != 4))
    return false;
  width = w;
  height = h;
  channels = channelCount;
  pixels.assign(static_cast<std::size_t>(w) * h * channelCount, fill);
  return true;
}

void FlipVertical(Image& img) {
  const std::size_t stride = img.Stride();
  // The loop stops when the pointers meet, so an odd height leaves the middle row in place.
  for (int top = 0, bottom = img.height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(img.Row(top), img.Row(top) + stride, img.Row(bottom));
  }
}

void FlipHorizontal(Image& img) {
  const int ch = img.channels;
  for (int y = 0; y < img.height; ++y) {
    for (int l = 0, r = img.width - 1; l < r; ++l, --r) {
      std::swap_ranges(img.At(l, y), img.At(l, y) + ch, img.At(r, y));
    }
  }
}

bool MakeUpright(Image& img, int orientation) {
  if (orientation < 2 || orientation > 8) return true;
  const bool swap = orientation >= 5;
  const int w = img.width;
  const int h = img.height;
  const int ch = img.channels;
  Image out;
  if (!out.Allocate(swap ? h : w, swap ? w : h, ch)) return false;
  for (int y = 0; y < out.height; ++y) {
    std::uint8_t* dst = out.Row(y);
    for (int x = 0; x < out.width; ++x, dst += ch) {
      int sx = x, sy = y;
      // For orientation 6 on a stored 4 × 2 picture, the output is 2 × 4. Output (0,0) reads
      // stored (0,1), and output (1,3) reads stored (1,0).
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        default:
          sx = w - 1 - y;
          sy = x;
          break;  // 8
      }
      const std::uint8_t* p = img.At(sx, sy);
      for (int c = 0; c < ch; ++c) dst[c] = p[c];
    }
  }
  // The full size swaps with the axes, so 0 (not reduced) stays 0.
  out.fullWidth = swap ? img.fullHeight : img.fullWidth;
  out.fullHeight = swap ? img.fullWidth : img.fullHeight;
  out.iccProfile = std::move(img.iccProfile);
  img = std::move(out);
  return true;
}

}  // namespace formats
