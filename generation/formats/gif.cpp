// GIF through giflib: the first frame, placed on the logical screen.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "generation/formats/formats.h"

namespace formats {
namespace {

struct MemoryInput {
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* buf, int size) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  if (size <= 0) return 0;
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(size), in->data.size() - in->pos);
  std::memcpy(buf, in->data.data() + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int err = 0;
    if (gif != nullptr) DGifCloseFile(gif, &err);
  }
};

// giflib's message for its error `code`; false.
bool GifFailure(const Source& src, int code) {
  const char* message = GifErrorString(code);
  return message != nullptr ? FailWithMessage(src, message) : Fail(src, why::kDamaged);
}

// Decodes the first image of an open GIF (read from `in`) into RGBA on the
// logical screen.
bool DecodeFirstFrame(const Source& src, GifFileType* gif, const MemoryInput& in, Image& out) {
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return GifFailure(src, gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return Fail(src, why::kNoPicture);
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return GifFailure(src, gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
        transparent = (ext[1] & 1) ? ext[4] : -1;
      }
      while (ext != nullptr) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return GifFailure(src, gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return Fail(src, why::kDamaged);
    if (DGifGetImageDesc(gif) == GIF_ERROR) return GifFailure(src, gif->Error);
    break;
  }

  GifImageDesc desc = gif->Image;
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr) return Fail(src, why::kNoColourMap);
  if (!SizeOk(src, desc.Width, desc.Height, 0)) return false;
  // A screen of 0 × 0 occurs in the wild: then the frame decides the size.
  // So does a screen far larger than the frame: a few bytes may claim a
  // screen of gigabytes, while the frame's pixels are really there.
  int screenW = gif->SWidth, screenH = gif->SHeight;
  const std::uint64_t screenArea =
      std::uint64_t(std::max(screenW, 0)) * std::uint64_t(std::max(screenH, 0));
  const std::uint64_t frameArea = std::uint64_t(desc.Width) * std::uint64_t(desc.Height);
  if (screenW <= 0 || screenH <= 0) {
    screenW = desc.Left + desc.Width;
    screenH = desc.Top + desc.Height;
  } else if (screenArea > (1u << 20) && screenArea / 4 > frameArea) {
    desc.Left = 0;
    desc.Top = 0;
    screenW = desc.Width;
    screenH = desc.Height;
  }
  if (!SizeOk(src, screenW, screenH, 4) || !out.Allocate(screenW, screenH, 4, 0)) return false;

  std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
  // Interlaced frames store rows in four passes.
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  const int passes = desc.Interlace ? 4 : 1;
  const int x0 = std::max(0, desc.Left);
  const int x1 = std::min(screenW, desc.Left + desc.Width);
  bool opaque = desc.Left <= 0 && desc.Top <= 0 && desc.Left + desc.Width >= screenW &&
                desc.Top + desc.Height >= screenH;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = desc.Interlace ? kStart[pass] : 0;
    const int step = desc.Interlace ? kStep[pass] : 1;
    for (int fy = start; fy < desc.Height; fy += step) {
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
        // A frame whose data ends after its top lines: the rest grey.
        if (desc.Interlace || fy == 0 || in.pos < in.data.size()) {
          return GifFailure(src, gif->Error);
        }
        const int y0 = std::max(0, desc.Top + fy);
        const int y1 = std::min(screenH, desc.Top + desc.Height);
        for (int y = y0; y < y1; ++y) {
          std::uint8_t* d = out.At(x0, y);
          for (int x = x0; x < x1; ++x, d += 4) {
            d[0] = d[1] = d[2] = kMissingGrey;
            d[3] = 255;
          }
        }
        WarnReadInPart(src, fy, desc.Height);
        break;
      }
      const int y = desc.Top + fy;
      if (y < 0 || y >= screenH) continue;  // frames may reach past the screen
      std::uint8_t* d = out.At(x0, y);
      for (int x = x0; x < x1; ++x, d += 4) {
        const int index = line[static_cast<std::size_t>(x - desc.Left)];
        if (index == transparent) {
          opaque = false;
          continue;
        }
        if (index < map->ColorCount) {
          const GifColorType& c = map->Colors[index];
          d[0] = c.Red;
          d[1] = c.Green;
          d[2] = c.Blue;
        }
        d[3] = 255;
      }
    }
  }
  if (opaque) {
    // Nothing transparent: hand back plain RGB.
    const std::size_t n = static_cast<std::size_t>(out.width) * out.height;
    for (std::size_t i = 0; i < n; ++i) std::memmove(&out.pixels[i * 3], &out.pixels[i * 4], 3);
    out.pixels.resize(n * 3);
    out.channels = 3;
  }
  return true;
}

}  // namespace

bool ReadGif(const Source& src, Image& out) {
  try {
    MemoryInput in{src.data};
    int err = 0;
    GifCloser closer{DGifOpen(&in, ReadMemory, &err)};
    if (closer.gif == nullptr) return GifFailure(src, err);
    return DecodeFirstFrame(src, closer.gif, in, out);
  } catch (const std::bad_alloc&) {
    return Fail(src, why::kOutOfMemory);
  } catch (...) {
    return Fail(src, why::kDamaged);
  }
}

}  // namespace formats
