/*
 * Bounds-checked byte reading for picture decoders, plus the palette, sample-scaling and row
 * helpers they share. Each Reader read goes through take(), which checks the remaining span. On
 * the first overrun of a whole-file reader, take() notes a cut-short reason, then latches ok_
 * false. From then on, reads return 0, an empty span or false without moving pos_. holds() and
 * Holds() test whether a header's promised size fits without consuming anything. The free
 * functions build palettes, scale samples, unpack bit-packed and PackBits data, and expand indices
 * or 1-bit rows to RGB.
 */
#include "generation/formats/reader.h"

#include <algorithm>
#include <cstring>

#include "generation/formats/formats.h"

namespace formats {

Reader::Reader(const Source& src) : data_(src.data), file_(&src) {}

// Only checks; each caller advances pos_ itself. A reason is noted only on the first overrun,
// since ok_ stays false afterwards. pos_ + n is the size the read needed: reading 4 bytes at
// offset 98 of a 100-byte file reports "after 100 of 102 bytes".
bool Reader::take(std::size_t n) {
  if (!ok_ || n > remaining()) {
    if (ok_) {
      if (file_ != nullptr) {
        Fail(*file_, why::kCutShort, data_.size(), pos_ + n);
      } else {
        NoteFailure("damaged");
      }
    }
    ok_ = false;
    return false;
  }
  return true;
}

std::uint8_t Reader::u8() {
  if (!take(1)) return 0;
  return data_[pos_++];
}

std::uint16_t Reader::u16le() {
  if (!take(2)) return 0;
  const std::uint8_t* p = data_.data() + pos_;
  pos_ += 2;
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint16_t Reader::u16be() {
  if (!take(2)) return 0;
  const std::uint8_t* p = data_.data() + pos_;
  pos_ += 2;
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t Reader::u32le() {
  if (!take(4)) return 0;
  const std::uint8_t* p = data_.data() + pos_;
  pos_ += 4;
  // p[3] is widened before the 24-bit shift so its top bit lands in an unsigned value rather than
  // an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint32_t Reader::u32be() {
  if (!take(4)) return 0;
  const std::uint8_t* p = data_.data() + pos_;
  pos_ += 4;
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

std::span<const std::uint8_t> Reader::bytes(std::size_t n) {
  if (!take(n)) return {};
  auto s = data_.subspan(pos_, n);
  pos_ += n;
  return s;
}

bool Reader::skip(std::size_t n) {
  if (!take(n)) return false;
  pos_ += n;
  return true;
}

// Delegates the check to Holds and computes the needed end only to word the reason. limit is the
// room above pos_, so count > limit / each means pos_ + count × each would overflow, and need
// saturates at the 64-bit maximum. Example: pos 10, count 3, each 4 in a 20-byte file gives need
// 22.
bool Reader::holds(std::uint64_t count, std::uint64_t each) const {
  if (Holds(*this, count, each)) return true;
  if (ok_ && file_ != nullptr) {
    const std::uint64_t limit = ~std::uint64_t{0} - pos_;
    const std::uint64_t need =
        each != 0 && count > limit / each ? ~std::uint64_t{0} : pos_ + count * each;
    Fail(*file_, why::kCutShort, data_.size(), need);
  }
  return false;
}

bool Reader::seek(std::size_t p) {
  // p equal to size() is allowed and leaves nothing to read.
  if (!ok_ || p > data_.size()) {
    if (ok_ && file_ != nullptr) Fail(*file_, why::kCutShort, data_.size(), p);
    ok_ = false;
    return false;
  }
  pos_ = p;
  return true;
}

bool Reader::match(std::string_view magic) {
  // A short or different prefix returns false without failing the reader, so signatures can be
  // tried one after another.
  if (!has(magic.size())) return false;
  if (std::memcmp(data_.data() + pos_, magic.data(), magic.size()) != 0) return false;
  pos_ += magic.size();
  return true;
}

Palette GreyPalette(int entries) {
  Palette p{};
  // Clamping to 2..256 keeps the divisor entries - 1 nonzero and the writes inside the palette;
  // with 4 entries the greys are 0, 85, 170, 255, and later entries stay black.
  if (entries < 2) entries = 2;
  if (entries > 256) entries = 256;
  for (int i = 0; i < entries; ++i) {
    auto v = static_cast<std::uint8_t>(i * 255 / (entries - 1));
    p[i] = {v, v, v};
  }
  return p;
}

Palette EgaPalette() {
  static constexpr std::uint8_t kEga[16][3] = {
      {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
      {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
      {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};
  Palette p{};
  for (int i = 0; i < 16; ++i) p[i] = {kEga[i][0], kEga[i][1], kEga[i][2]};
  return p;
}

std::uint8_t ScaleToByte(std::uint32_t v, std::uint32_t maxval) {
  if (maxval == 0) return 0;
  if (v >= maxval) return 255;
  // Adding maxval / 2 rounds to nearest, and the 64-bit product keeps v × 255 from overflowing: v
  // 1 of maxval 3 gives (255 + 1) / 3 = 85.
  return static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) * 255 + maxval / 2) / maxval);
}

void UnpackBits(const std::uint8_t* src, int bits, int count, std::uint8_t* out) {
  if (bits == 8) {
    std::memcpy(out, src, static_cast<std::size_t>(count));
    return;
  }
  const int perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (int i = 0; i < count; ++i) {
    // With 2 bits, perByte is 4 and pixel 5 reads byte 1 at shift 8 - 2 × 2 = 4.
    const int shift = 8 - bits * (i % perByte + 1);
    out[i] = static_cast<std::uint8_t>((src[i / perByte] >> shift) & mask);
  }
}

std::size_t RowBytes(std::int64_t width, int bits, int align) {
  // Capping width at 2^32 keeps width × bits within 64 bits. Example: width 10, 1 bit, align 4
  // gives raw (10 + 7) / 8 = 2, rounded up to 4.
  if (width < 0 || bits <= 0 || align <= 0 || width > (std::int64_t{1} << 32)) return 0;
  const std::uint64_t raw = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
  return static_cast<std::size_t>((raw + align - 1) / align * align);
}

bool Holds(const Reader& r, std::uint64_t count, std::uint64_t each) {
  if (!r.ok()) return false;
  // Dividing before multiplying keeps count × each from overflowing; each 0 always fits.
  if (each != 0 && count > r.remaining() / each) return false;
  return count * each <= r.remaining();
}

// Each packet is consumed whole from r but written only up to n - done, so out never gets more
// than n bytes. Header 254 repeats the next byte 257 - 254 = 3 times; header 128 reads and writes
// nothing.
bool UnpackPackBits(Reader& r, std::uint8_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const std::uint8_t c = r.u8();
    if (!r.ok()) return false;
    if (c < 128) {
      const std::size_t len = c + 1u;
      auto src = r.bytes(len);
      if (src.empty()) return false;
      const std::size_t k = std::min(len, n - done);
      std::memcpy(out + done, src.data(), k);
      done += k;
    } else if (c > 128) {
      const std::uint8_t v = r.u8();
      if (!r.ok()) return false;
      const std::size_t k = std::min<std::size_t>(257u - c, n - done);
      std::memset(out + done, v, k);
      done += k;
    }
  }
  return true;
}

void PaletteToRgb(const std::uint8_t* idx, int count, const Palette& pal, std::uint8_t* out,
                  int channels) {
  for (int i = 0; i < count; ++i) {
    // The palette has 256 entries, so any byte index is in range.
    const Rgb& c = pal[idx[i]];
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    if (channels == 4) out[3] = 255;
    out += channels;
  }
}

void MonoToRgb(const std::uint8_t* row, int count, bool oneIsWhite, std::uint8_t* out) {
  const std::uint8_t set = oneIsWhite ? 255 : 0;
  for (int x = 0; x < count; ++x, out += 3) {
    // x >> 3 picks the byte and 7 - (x & 7) the bit, most significant first.
    out[0] = out[1] = out[2] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? set : 255 - set;
  }
}

}  // namespace formats
