// SGI images (.bw .rgb .rgba .sgi): 1 to 4 planar channels of 1 or 2 bytes,
// stored verbatim or run-length encoded, rows bottom-up.
#include <algorithm>
#include <vector>

#include "generation/formats/formats.h"
#include "generation/formats/reader.h"

namespace formats {
namespace {

// The header fills the first 512 bytes; the offset tables of an RLE file, or the planes of a
// verbatim file, begin right after it.
constexpr std::size_t kHeaderSize = 512;

// Decodes one RLE row of `width` samples of `bpc` bytes into row (one value per
// sample). A packet that runs past the row end is cut off.
bool DecodeRow(std::span<const std::uint8_t> data, std::size_t bpc,
               std::vector<std::uint16_t>& row) {
  // Each packet's control word is one sample wide (one or two bytes), but only its low 7 bits
  // count. With the high bit set, that many literal samples follow; otherwise one sample follows
  // and repeats that many times.
  Reader r(data);
  const std::size_t width = row.size();
  std::size_t x = 0;
  auto sample = [&]() -> std::uint16_t { return bpc == 2 ? r.u16be() : r.u8(); };
  while (x < width) {
    const unsigned c = sample();
    if (!r.ok()) return false;
    const std::size_t count = c & 0x7F;
    // A zero count ends the row early, leaving the remaining samples at whatever the caller put
    // there.
    if (count == 0) break;
    if (c & 0x80) {
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t v = sample();
        // Literal samples past the row end are still read, so that the reader stays in step, but
        // they are dropped.
        if (x < width) row[x++] = v;
      }
    } else {
      const std::uint16_t v = sample();
      for (std::size_t i = 0; i < count && x < width; ++i) row[x++] = v;
    }
    if (!r.ok()) return false;
  }
  return true;
}

}  // namespace

bool ReadSgi(const Source& src, Image& out) {
  try {
    Reader r(src);
    if (r.u16be() != 474) return Fail(src, why::kNoSignature, "SGI");
    const unsigned storage = r.u8();
    const std::size_t bpc = r.u8();
    const unsigned dimension = r.u16be();
    const unsigned width = r.u16be();
    unsigned height = r.u16be();
    unsigned zsize = r.u16be();
    r.seek(104);
    const std::uint32_t colormap = r.u32be();
    if (!r.ok()) return false;
    if (storage > 1) return Fail(src, why::kUnsupportedCompression, storage);
    if (bpc != 1 && bpc != 2) return Fail(src, why::kUnsupportedSampleBits, bpc * 8);
    if (dimension < 1 || dimension > 3) return Fail(src, why::kDamagedHeader);
    // Dithered, screen and colour-map files hold no plain picture.
    if (colormap > 3) return Fail(src, why::kDamagedHeader);
    if (colormap == 1) return Fail(src, why::kSgiDithered);
    if (colormap != 0) return Fail(src, why::kSgiColourMap);
    // A one-dimensional file is a single row; fewer than three dimensions means a single channel.
    if (dimension == 1) height = 1;
    if (dimension < 3) zsize = 1;
    if (zsize < 1 || zsize > 4) return Fail(src, why::kUnsupportedChannels, zsize);
    if (!SizeOk(src, width, height, zsize == 2 || zsize == 4 ? 4 : 3)) return false;
    if (!r.seek(kHeaderSize)) return false;

    // The tables hold one entry per row per channel, plane by plane: row y of channel z is entry z
    // × height + y.
    const std::size_t tableSize = std::size_t{height} * zsize;
    std::vector<std::uint32_t> starts, lengths;
    if (storage == 1) {
      // The start table and then the length table, each tableSize 32-bit words, so 8 bytes per
      // entry in all.
      if (!r.holds(tableSize, 8)) return false;
      starts.resize(tableSize);
      lengths.resize(tableSize);
      for (auto& s : starts) s = r.u32be();
      for (auto& l : lengths) l = r.u32be();
    } else if (!r.holds(tableSize * width, bpc)) {
      return false;
    }

    const bool alpha = zsize == 2 || zsize == 4;
    if (!out.Allocate(static_cast<int>(width), static_cast<int>(height), alpha ? 4 : 3))
      return false;
    std::vector<std::uint16_t> row(width);
    const std::uint32_t maxval = bpc == 2 ? 65535 : 255;
    for (unsigned z = 0; z < zsize; ++z) {
      for (unsigned y = 0; y < height; ++y) {
        const std::size_t entry = std::size_t{z} * height + y;
        if (storage == 1) {
          const std::uint64_t start = starts[entry], length = lengths[entry];
          // Written as a subtraction so that start + length cannot overflow.
          if (start > src.data.size() || length > src.data.size() - start) {
            return Fail(src, why::kPointsPastEnd, start + length, src.data.size());
          }
          // Zeroed first, so a row whose packets stop early ends in black.
          std::fill(row.begin(), row.end(), 0);
          if (!DecodeRow(src.data.subspan(start, length), bpc, row)) {
            return Fail(src, why::kDamagedCompressed);
          }
        } else {
          // Verbatim planes lie back to back: for example, width 100, bpc 2, entry 3 starts at
          // byte 512 + 600.
          r.seek(kHeaderSize + entry * width * bpc);
          for (auto& v : row) v = bpc == 2 ? r.u16be() : r.u8();
          if (!r.ok()) return false;
        }
        // Stored rows run bottom-up, so stored row 0 is the last row of the picture.
        std::uint8_t* dst = out.Row(static_cast<int>(height - 1 - y));
        const int ch = out.channels;
        for (unsigned x = 0; x < width; ++x) {
          const std::uint8_t v =
              bpc == 2 ? ScaleToByte(row[x], maxval) : static_cast<std::uint8_t>(row[x]);
          std::uint8_t* p = dst + std::size_t{x} * ch;
          // With one channel, z 0 sets grey RGB; with two, z 1 is alpha. With three or four, z is
          // the output channel itself, and z 3 lands in alpha.
          if (zsize <= 2) {
            if (z == 0)
              p[0] = p[1] = p[2] = v;
            else
              p[3] = v;
          } else {
            p[z] = v;
          }
        }
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace formats
