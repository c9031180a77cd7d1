// Decompression bombs: files whose headers claim pictures of 20000 × 20000
// with just enough data to pass each reader's first checks (a GIF: a
// 20000 × 20000 screen around a one-pixel frame), a valid 65500 × 65500
// baseline JPEG that only a reduced decode can read, HEIC and AVIF files
// whose boxes claim 16384 × 16384, an AVIF grid naming one tile 65,025
// times, a WebP animation of a 6900 × 6900 canvas around a one-pixel frame,
// and a lossy WebP with alpha whose headers say 16383 × 16383. Built in memory so that
// the memory-limited test and the memory bench read the same bytes.
#pragma once

#include <webp/encode.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/formats/heif_files.h"

namespace bombs {

using Bytes = std::vector<std::uint8_t>;

struct Bomb {
  const char* name;
  const char* ext;
  Bytes data;
  bool readWhole;    // read without a thumbnail size
  bool readReduced;  // read for a thumbnail 200 pixels wide
};

namespace detail {

struct Out {
  Bytes b;
  Out& u8(unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Out& u16le(unsigned v) { return u8(v & 255).u8((v >> 8) & 255); }
  Out& u16be(unsigned v) { return u8((v >> 8) & 255).u8(v & 255); }
  Out& u32be(std::uint32_t v) { return u16be(v >> 16).u16be(v & 0xFFFF); }
  Out& str(const char* s) {
    while (*s) u8(static_cast<unsigned char>(*s++));
    return *this;
  }
  Out& fill(std::size_t n, unsigned v) {
    b.insert(b.end(), n, static_cast<std::uint8_t>(v));
    return *this;
  }
  Out& repeat(std::size_t n, std::initializer_list<unsigned> unit) {
    for (std::size_t i = 0; i < n; ++i)
      for (unsigned v : unit) u8(v);
    return *this;
  }
};

constexpr unsigned kSide = 20000;

inline Bytes Gif() {  // 35 bytes
  Out o;
  o.str("GIF89a").u16le(kSide).u16le(kSide).u8(0x80).u8(0).u8(0);  // 2-colour table
  o.u8(0).u8(0).u8(0).u8(255).u8(255).u8(255);
  o.u8(0x2C).u16le(0).u16le(0).u16le(1).u16le(1).u8(0);  // a 1 × 1 frame
  o.u8(2).u8(2).u8(0x44).u8(0x01).u8(0).u8(0x3B);        // clear, 0, end
  return o.b;
}

inline Bytes Sgi() {  // RLE, three channels, every row the same empty run
  Out o;
  o.u16be(474).u8(1).u8(1).u16be(3).u16be(kSide).u16be(kSide).u16be(3);
  o.fill(512 - o.b.size(), 0);
  const std::uint32_t rows = kSide * 3;
  const std::uint32_t data = 512 + rows * 8;
  for (std::uint32_t i = 0; i < rows; ++i) o.u32be(data);
  for (std::uint32_t i = 0; i < rows; ++i) o.u32be(1);
  o.u8(0);
  return o.b;
}

inline Bytes Gem() {  // 816 bytes of solid runs
  Out o;
  o.u16be(1).u16be(8).u16be(1).u16be(2).u16be(85).u16be(85).u16be(kSide).u16be(kSide);
  o.fill(800, 0x7F);
  return o.b;
}

inline Bytes Msp() {  // every row empty, so white
  Out o;
  o.str("LinS").u16le(kSide).u16le(kSide).fill(24, 0).fill(kSide * 2, 0);
  return o.b;
}

inline Bytes Tga() {  // grey RLE, the fewest packets the size allows
  Out o;
  o.u8(0).u8(0).u8(11).u16le(0).u16le(0).u8(0).u16le(0).u16le(0);
  o.u16le(kSide).u16le(kSide).u8(8).u8(0x20);
  o.repeat((std::uint64_t{kSide} * kSide + 127) / 128, {0xFF, 0x80});
  return o.b;
}

inline Bytes SunRaster() {  // 1-bit, byte-encoded runs of 256
  Out o;
  o.u32be(0x59A66A95u).u32be(kSide).u32be(kSide).u32be(1).u32be(0).u32be(2).u32be(0).u32be(0);
  o.repeat((std::uint64_t{2500} * kSide + 255) / 256, {0x80, 0xFF, 0x00});
  return o.b;
}

inline Bytes Pcx() {  // 1-bit, runs of 63
  Out o;
  o.u8(0x0A).u8(5).u8(1).u8(1).u16le(0).u16le(0).u16le(kSide - 1).u16le(kSide - 1);
  o.fill(65 - o.b.size(), 0).u8(1).u16le(2500);
  o.fill(128 - o.b.size(), 0);
  o.repeat((std::uint64_t{2500} * kSide + 62) / 63, {0xFF, 0x00});
  return o.b;
}

inline Bytes Psd() {  // bitmap mode, one deflated plane of zeros
  Out o;
  o.str("8BPS").u16be(1).fill(6, 0).u16be(1).u32be(kSide).u32be(kSide).u16be(1).u16be(0);
  o.u32be(0).u32be(0).u32be(0).u16be(2);
  Bytes plain(std::size_t{2500} * kSide, 0);
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 9);
  o.b.insert(o.b.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
  return o.b;
}

// A valid grey baseline JPEG of 65500 × 65500, every block flat: Huffman
// tables of one code each make a block two zero bits (16 MB of data).
inline Bytes HugeJpeg() {
  constexpr unsigned kJpegSide = 65500;
  Out o;
  o.u8(0xFF).u8(0xD8);
  o.u8(0xFF).u8(0xDB).u16be(67).u8(0).fill(64, 1);
  o.u8(0xFF).u8(0xC0).u16be(11).u8(8).u16be(kJpegSide).u16be(kJpegSide).u8(1).u8(1).u8(0x11).u8(0);
  for (unsigned cls : {0x00u, 0x10u}) {
    o.u8(0xFF).u8(0xC4).u16be(2 + 17 + 1).u8(cls).u8(1).fill(15, 0).u8(0);
  }
  o.u8(0xFF).u8(0xDA).u16be(8).u8(1).u8(1).u8(0x00).u8(0).u8(63).u8(0);
  const std::uint64_t blocks = std::uint64_t{(kJpegSide + 7) / 8} * ((kJpegSide + 7) / 8);
  o.fill((blocks * 2 + 7) / 8, 0);
  o.u8(0xFF).u8(0xD9);
  return o.b;
}

// A WebP chunk: its fourcc, its size, its payload padded to an even size.
inline Bytes Chunk(const char* fourcc, const Bytes& payload) {
  Bytes b(fourcc, fourcc + 4);
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(payload.size() >> (8 * k)));
  b.insert(b.end(), payload.begin(), payload.end());
  if (payload.size() % 2 != 0) b.push_back(0);
  return b;
}
inline void Put24(Bytes& b, std::uint32_t v) {
  for (int k = 0; k < 3; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// An animation of a 6900 × 6900 canvas whose one frame is one pixel.
inline Bytes WebpHugeCanvas() {
  std::uint8_t* encoded = nullptr;
  const std::uint8_t pixel[4] = {200, 30, 30, 255};
  const std::size_t n = WebPEncodeLosslessRGBA(pixel, 1, 1, 4, &encoded);
  const Bytes still(encoded, encoded + n);
  WebPFree(encoded);
  const Bytes vp8l(still.begin() + 12, still.end());  // the VP8L chunk, whole
  Bytes vp8x = {0x02, 0, 0, 0};                       // an animation
  Put24(vp8x, 6900 - 1);
  Put24(vp8x, 6900 - 1);
  Bytes frame;
  for (std::uint32_t v : {0u, 0u, 0u, 0u, 100u}) Put24(frame, v);  // at 0, 0; 1 × 1; 100 ms
  frame.push_back(0);
  frame.insert(frame.end(), vp8l.begin(), vp8l.end());
  Bytes chunks = Chunk("VP8X", vp8x);
  for (const Bytes& c : {Chunk("ANIM", {255, 255, 255, 255, 0, 0}), Chunk("ANMF", frame)}) {
    chunks.insert(chunks.end(), c.begin(), c.end());
  }
  Bytes b = {'R', 'I', 'F', 'F'};
  for (int k = 0; k < 4; ++k)
    b.push_back(static_cast<std::uint8_t>((chunks.size() + 4) >> (8 * k)));
  b.insert(b.end(), {'W', 'E', 'B', 'P'});
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

// A lossy WebP with alpha whose headers say 16383 × 16383.
inline Bytes WebpHugeAlpha() {
  std::uint8_t rgba[16 * 16 * 4];
  for (int i = 0; i < 16 * 16; ++i) {
    rgba[i * 4] = static_cast<std::uint8_t>(i);
    rgba[i * 4 + 1] = 90;
    rgba[i * 4 + 2] = 40;
    rgba[i * 4 + 3] = static_cast<std::uint8_t>(i & 1 ? 255 : 40);
  }
  std::uint8_t* encoded = nullptr;
  const std::size_t n = WebPEncodeRGBA(rgba, 16, 16, 64, 80, &encoded);
  Bytes b(encoded, encoded + n);
  WebPFree(encoded);
  for (std::size_t i = 12; i + 18 <= b.size();) {
    const std::size_t size = b[i + 4] | b[i + 5] << 8 | b[i + 6] << 16 | b[i + 7] << 24;
    if (std::memcmp(&b[i], "VP8X", 4) == 0) {  // canvas size less one, 24 bits each
      b[i + 12] = b[i + 15] = 0xFE;
      b[i + 13] = b[i + 16] = 0x3F;
      b[i + 14] = b[i + 17] = 0;
    } else if (std::memcmp(&b[i], "VP8 ", 4) == 0) {  // the frame's 14-bit sides
      b[i + 14] = b[i + 16] = 0xFF;
      b[i + 15] = b[i + 17] = 0x3F;
    }
    i += 8 + size + (size & 1);
  }
  return b;
}

// A HEIC or AVIF of 64 × 64 whose boxes say 16384 × 16384.
inline Bytes HeifClaims(bool av1) {
  Bytes b =
      heif_files::Encode(64, 64, av1, [](int, int, std::uint8_t* p) { p[0] = p[1] = p[2] = 128; });
  heif_files::DeclareSize(b, 16384, 16384);
  return b;
}

// An AVIF grid of 255 × 255 tiles, every one the same 64 × 64 coded picture.
inline Bytes AvifGridOfOneTile() {
  heif_files::Grid g;
  g.av1 = true;
  const Bytes tile = heif_files::Encode(64, 64, true, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 4);
    p[1] = static_cast<std::uint8_t>(y * 4);
    p[2] = 90;
  });
  g.tiles.push_back(heif_files::TileOf(tile, 64, 64));
  g.cells.assign(255 * 255, 0);
  g.rows = g.columns = 255;
  g.width = g.height = 255 * 64;
  return heif_files::WriteGrid(g);
}

}  // namespace detail

inline std::vector<Bomb> All() {
  using namespace detail;
  return {
      {"gif-screen", ".gif", Gif(), true, true},
      {"sgi", ".sgi", Sgi(), false, false},
      {"gem", ".gem", Gem(), false, false},
      {"msp", ".msp", Msp(), false, false},
      {"tga", ".tga", Tga(), false, false},
      {"sun-raster", ".ras", SunRaster(), false, false},
      {"psd", ".psd", Psd(), false, false},
      {"pcx", ".pcx", Pcx(), false, false},
      {"jpeg-65500", ".jfif", HugeJpeg(), false, true},
      {"avif-declares-16384", ".avif", HeifClaims(true), false, false},
      {"heic-declares-16384", ".heic", HeifClaims(false), false, false},
      {"avif-grid-65025", ".avif", AvifGridOfOneTile(), false, true},
      {"webp-canvas-6900", ".webp", WebpHugeCanvas(), true, true},
      {"webp-alpha-16383", ".webp", WebpHugeAlpha(), false, false},
  };
}

}  // namespace bombs
