// Paint Shop Pro images (.psp), file versions 3 to 6 and later: a signature,
// then "~BK\0" blocks. The merged picture is taken from the Composite Image
// Bank when the file has one; otherwise the visible raster layers are
// blended over a transparent canvas.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "generation/formats/formats.h"
#include "generation/formats/reader.h"

namespace formats {
namespace {

// The file begins with these 27 bytes, terminator excluded; the major version is read at offset
// 32, past them.
constexpr char kSignature[] = "Paint Shop Pro Image File\n\x1a";

// Ids of the blocks this reader looks at; blocks with any other id are passed over by their
// lengths.
enum BlockId : std::uint16_t {
  kImageAttributes = 0,
  kColourPalette = 2,
  kLayerBank = 3,
  kLayer = 4,
  kChannel = 5,
  kCompositeImage = 9,
  kCompositeBank = 16,
  kCompositeAttributes = 17,
  kJpegImage = 18,
};

// Pixel count of a canvas always allowed in BlendLayers, however small the file: 2048 × 2048 =
// 4,194,304.
constexpr std::uint64_t kSmallCanvas = 2048 * 2048;
// Largest output-to-input ratio accepted for LZ77 data; more promised output than the input times
// this is refused before any inflating.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Only kNone, kRle and kLz77 are decoded; DecodePsp refuses anything above kLz77 in the image
// attributes.
enum CompressionType { kNone = 0, kRle = 1, kLz77 = 2, kJpeg = 3 };

// Which bitmap a channel block belongs to: a layer's colour or mask, or the composite's colour or
// mask; ReadChannel skips every other type.
enum BitmapType : std::uint16_t {
  kLayerImage = 0,
  kLayerMask = 1,
  kComposite = 8,
  kCompositeMask = 9,
};

// One "~BK\0" block: its id and the byte range of its body. Version 3 headers
// also give the length of the block's first chunk, which later versions store
// at the start of each chunk instead.
struct Block {
  // The block's id, as stored little-endian after the "~BK\0" marker.
  std::uint16_t id = 0;
  // Offset of the first body byte; `end` is one past the last, both within the data the header was
  // read from.
  std::size_t start = 0;
  std::size_t end = 0;
  // Zero for version 4 and later, which leave this field out of the header.
  std::uint32_t initialLength = 0;
};

// Header facts shared by every decoding step: the major version picks the header and chunk
// layouts, and the palette defaults to 256 greys until a palette block or DecodePsp replaces it.
struct Picture {
  int major = 0;
  int width = 0;
  int height = 0;
  int compression = 0;
  int depth = 0;
  bool grey = false;
  Palette palette = GreyPalette(256);
  bool hasPalette = false;
};

// Reads the block header at `pos` without looking past `limit`, so a child block can never claim
// bytes beyond its parent. Empty when the marker is missing or the stated body length runs past
// `limit`.
std::optional<Block> ReadBlockHeader(std::span<const std::uint8_t> data, std::size_t pos,
                                     std::size_t limit, int major) {
  Reader r(data.first(limit));
  if (!r.seek(pos) || !r.match(std::string_view("~BK\0", 4))) return std::nullopt;
  Block b;
  b.id = r.u16le();
  // Version 3 headers hold two lengths: the first chunk's, then the whole body's.
  if (major < 4) b.initialLength = r.u32le();
  const std::uint32_t total = r.u32le();
  if (!r.ok() || total > r.remaining()) return std::nullopt;
  b.start = r.pos();
  b.end = b.start + total;
  return b;
}

// The blocks directly inside [pos, end).
std::vector<Block> ListBlocks(std::span<const std::uint8_t> data, std::size_t pos, std::size_t end,
                              int major) {
  // Stops at the first header that does not parse, keeping the blocks read before it; bytes after
  // a damaged block are never searched.
  std::vector<Block> blocks;
  while (pos < end) {
    const auto b = ReadBlockHeader(data, pos, end, major);
    if (!b) break;
    blocks.push_back(*b);
    pos = b->end;
  }
  return blocks;
}

// Version 4+ chunks begin with their own length: the offset just past the
// chunk, where sub-blocks or data follow. Version 3 gives it in the header.
std::optional<std::size_t> AfterFirstChunk(std::span<const std::uint8_t> data, const Block& b,
                                           int major) {
  // For version 3 the length comes from the block header; from version 4 it is the first u32 of
  // the body.
  std::uint64_t length = b.initialLength;
  if (major >= 4) {
    Reader r(data.first(b.end));
    r.seek(b.start);
    length = r.u32le();
    if (!r.ok()) return std::nullopt;
  }
  // A chunk longer than its block body would point past the block, so it is refused.
  if (length > b.end - b.start) return std::nullopt;
  return b.start + length;
}

// Image attributes: width, height, resolution and metric, then compression, depth, planes, colours
// and the greyscale flag, with a leading chunk length from version 4. False on a short block or
// dimensions DimensionsOk rejects.
bool ReadAttributes(std::span<const std::uint8_t> data, const Block& b, Picture& pic) {
  Reader r(data.first(b.end));
  r.seek(b.start);
  if (pic.major >= 4) r.skip(4);  // chunk length
  pic.width = r.i32le();
  pic.height = r.i32le();
  r.skip(8 + 1);  // resolution, metric
  pic.compression = r.u16le();
  pic.depth = r.u16le();
  r.skip(2 + 4);  // planes, colours
  pic.grey = r.u8() != 0;
  return r.ok() && DimensionsOk(pic.width, pic.height);
}

// Palette entries are stored blue, green, red, unused.
bool ReadPalette(std::span<const std::uint8_t> data, const Block& b, int major, Palette& palette) {
  // Entries past `count` keep their earlier values, so a short palette leaves the default greys
  // (or an inherited palette) in the unused slots.
  Reader r(data.first(b.end));
  r.seek(b.start);
  std::uint32_t count;
  // Version 4+ palettes start with a chunk length covering itself and the count (at least 8
  // bytes); the entries begin at the end of that chunk, wherever the chunk ends.
  if (major >= 4) {
    const std::uint32_t chunk = r.u32le();
    count = r.u32le();
    if (!r.ok() || chunk < 8) return false;
    r.seek(b.start + chunk);
  } else {
    count = r.u32le();
  }
  // A palette holds at most 256 entries, one per byte value.
  if (!r.ok() || count > 256) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t blue = r.u8(), green = r.u8(), red = r.u8();
    r.u8();
    palette[i] = {red, green, blue};
  }
  return r.ok();
}

// Run-length coding: a count above 128 repeats the next byte count-128 times,
// otherwise count bytes are copied.
bool UnRle(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t need) {
  // Output past `need` is dropped and input left over is ignored; only running out of input before
  // `need` bytes fails. Example: 83 41 gives three bytes 41, and 02 10 20 copies 10 20.
  std::size_t i = 0, o = 0;
  while (o < need) {
    if (i >= in.size()) return false;
    const unsigned n = in[i++];
    if (n > 128) {
      if (i >= in.size()) return false;
      std::memset(out + o, in[i++], std::min<std::size_t>(n - 128, need - o));
      o += std::min<std::size_t>(n - 128, need - o);
    } else {
      if (n > in.size() - i) return false;
      std::memcpy(out + o, in.data() + i, std::min<std::size_t>(n, need - o));
      o += std::min<std::size_t>(n, need - o);
      i += n;
    }
  }
  return true;
}

// Succeeds only when exactly `need` bytes come out: a stream that ends early, or any zlib error,
// fails. Input left after `need` bytes is not checked.
bool Inflate(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t need) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out;
  z.avail_out = static_cast<uInt>(need);
  int rc = Z_OK;
  while (rc == Z_OK && z.avail_out > 0) rc = inflate(&z, Z_NO_FLUSH);
  const bool ok = z.avail_out == 0 && (rc == Z_OK || rc == Z_STREAM_END);
  inflateEnd(&z);
  return ok;
}

// A decoded bitmap of one layer or of the composite, before colour lookup:
// one byte per pixel and channel.
struct Planes {
  // Dimensions of the bitmap the channels are decoded into, set by the caller before any
  // ReadChannel.
  int width = 0;
  int height = 0;
  // Three planes for 24-bit pictures; for palette and grey pictures only colour[0] is filled, with
  // indexes or grey levels.
  std::vector<std::uint8_t> colour[3];  // red, green, blue; or [0] alone
  // Empty when the bitmap has no mask channel; DecodeBitmap then makes every pixel opaque.
  std::vector<std::uint8_t> mask;
};

// Reads one channel block into `planes`. Channels of other kinds (user masks,
// selections...) are skipped.
bool ReadChannel(std::span<const std::uint8_t> data, const Block& b, const Picture& pic,
                 int compression, int depth, Planes& planes) {
  // The channel info chunk holds its length (version 4+), the compressed and uncompressed lengths,
  // the bitmap type and the channel type; the compressed data follows the chunk.
  Reader r(data.first(b.end));
  r.seek(b.start);
  std::size_t dataStart;
  if (pic.major >= 4) {
    const std::uint32_t chunk = r.u32le();
    // 16 is the chunk length field plus the four fields read below; version 3 lacks the length
    // field, hence 12.
    if (chunk < 16 || chunk > b.end - b.start) return false;
    dataStart = b.start + chunk;
  } else {
    if (b.initialLength < 12 || b.initialLength > b.end - b.start) return false;
    dataStart = b.start + b.initialLength;
  }
  const std::uint32_t compressedLength = r.u32le();
  const std::uint32_t uncompressedLength = r.u32le();
  const std::uint16_t bitmapType = r.u16le();
  const std::uint16_t channelType = r.u16le();
  if (!r.ok()) return false;

  std::vector<std::uint8_t>* target = nullptr;
  if (bitmapType == kLayerMask || bitmapType == kCompositeMask) {
    target = &planes.mask;
  } else if (bitmapType == kLayerImage || bitmapType == kComposite) {
    // Channel type 0 (a single composite channel) and 1 (red) both go to colour[0]; 2 and 3 go to
    // green and blue.
    if (channelType > 3) return false;
    target = &planes.colour[channelType == 0 ? 0 : channelType - 1];
  } else {
    return true;
  }
  const bool mask = target == &planes.mask;
  // Masks and the channels of 24-bit pictures hold one byte per sample; 1-, 4- and 8-bit pictures
  // keep their own depth.
  const int bits = mask || depth > 8 ? 8 : depth;

  const int w = planes.width, h = planes.height;
  const std::size_t packed = RowBytes(w, bits);
  // Example: 5 pixels at 8 bits pack into 5 bytes, padded to 8; for 2 rows, an uncompressed length
  // of at least 16 selects the stride 8, otherwise 5.
  const std::size_t padded = (packed + 3) & ~std::size_t{3};
  // The documentation pads rows to four bytes, yet many writers do not: the
  // stored uncompressed length tells which.
  const std::size_t stride =
      static_cast<std::uint64_t>(uncompressedLength) >= static_cast<std::uint64_t>(padded) * h
          ? padded
          : packed;
  const std::size_t need = stride * h;
  if (dataStart > b.end || compressedLength > b.end - dataStart) return false;
  const auto in = data.subspan(dataStart, compressedLength);
  // Cheap guards against files that promise far more than their data holds.
  const std::uint64_t maxRatio = compression == kLz77  ? kMaxDeflateRatio
                                 : compression == kRle ? 64
                                                       : 1;
  // RLE turns at most 2 input bytes into 127 output bytes, hence 64; uncompressed data must hold
  // every byte, which also keeps the memcpy below inside `in`.
  if (static_cast<std::uint64_t>(in.size()) * maxRatio < need) return false;

  std::vector<std::uint8_t> raw(need);
  switch (compression) {
    case kNone:
      std::memcpy(raw.data(), in.data(), need);
      break;
    case kRle:
      if (!UnRle(in, raw.data(), need)) return false;
      break;
    case kLz77:
      if (!Inflate(in, raw.data(), need)) return false;
      break;
    default:
      return false;
  }
  // Reset to w × h zeros, so a second channel of the same kind replaces the first.
  target->assign(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    UnpackBits(raw.data() + stride * y, bits, w, target->data() + static_cast<std::size_t>(w) * y);
  }
  return true;
}

// Channel blocks of a layer or composite into a straight-alpha RGBA image.
bool DecodeBitmap(std::span<const std::uint8_t> data, const std::vector<Block>& blocks,
                  const Picture& pic, int compression, int depth, const Palette& palette, int w,
                  int h, Image& out) {
  // Each channel block is decoded into `planes`; blocks of other ids among `blocks` are ignored.
  if (!DimensionsOk(w, h)) return false;
  Planes planes;
  planes.width = w;
  planes.height = h;
  for (const Block& b : blocks) {
    if (b.id == kChannel && !ReadChannel(data, b, pic, compression, depth, planes)) return false;
  }
  // 24 bits means three planes; every lower depth goes through the palette, except 8-bit
  // greyscale, which is copied as is.
  const bool rgb = depth == 24;
  if (rgb ? (planes.colour[0].empty() || planes.colour[1].empty() || planes.colour[2].empty())
          : planes.colour[0].empty()) {
    return false;
  }
  if (!out.Allocate(w, h, 4)) return false;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  std::uint8_t* o = out.pixels.data();
  for (std::size_t i = 0; i < n; ++i, o += 4) {
    if (rgb) {
      o[0] = planes.colour[0][i];
      o[1] = planes.colour[1][i];
      o[2] = planes.colour[2][i];
    } else if (pic.grey && depth == 8) {
      o[0] = o[1] = o[2] = planes.colour[0][i];
    } else {
      // Indexes are bytes, so they stay within the 256 palette entries.
      const Rgb& e = palette[planes.colour[0][i]];
      o[0] = e.r;
      o[1] = e.g;
      o[2] = e.b;
    }
    o[3] = planes.mask.empty() ? 255 : planes.mask[i];
  }
  return true;
}

// The composite stored by version 4+ writers, as raw channels or as JPEG.
bool ReadComposite(const Source& src, const Block& bank, const Picture& pic, Image& out) {
  // The bank opens with a chunk of its length and the number of composites, and then pairs
  // attribute blocks with image blocks in order.
  const auto data = src.data;
  Reader r(data.first(bank.end));
  r.seek(bank.start);
  const std::uint32_t chunk = r.u32le();
  const std::uint32_t count = r.u32le();
  if (!r.ok() || chunk < 8 || chunk > bank.end - bank.start) return false;
  const auto blocks = ListBlocks(data, bank.start + chunk, bank.end, pic.major);

  struct Attributes {
    int width, height, depth, compression, type;
  };
  std::vector<Attributes> attributes;
  std::size_t image = 0;  // index of the next image block among the attributes
  for (const Block& b : blocks) {
    if (b.id == kCompositeAttributes) {
      // Attribute blocks beyond the announced count are ignored, so they take no image block.
      if (attributes.size() >= count) continue;
      Reader a(data.first(b.end));
      // +4 skips the attribute chunk's own length.
      a.seek(b.start + 4);
      Attributes at{};
      at.width = a.i32le();
      at.height = a.i32le();
      at.depth = a.u16le();
      at.compression = a.u16le();
      a.skip(2 + 4);
      at.type = a.u16le();
      if (!a.ok()) return false;
      attributes.push_back(at);
      continue;
    }
    if (b.id != kJpegImage && b.id != kCompositeImage) continue;
    // An image block with no attributes left to match it fails the composite; DecodePsp may then
    // fall back to the layers.
    if (image >= attributes.size()) return false;
    const Attributes at = attributes[image++];
    // Only type 0 is taken as the full picture; every other type is passed over, though it still
    // uses up its attributes.
    if (at.type != 0) continue;  // a thumbnail
    // The JPEG block holds a chunk length and the size of the JPEG stream that follows the chunk;
    // that stream is decoded as a Source of its own, with the other fields of `src` unchanged.
    if (b.id == kJpegImage) {
      Reader j(data.first(b.end));
      j.seek(b.start);
      const std::uint32_t jchunk = j.u32le();
      const std::uint32_t size = j.u32le();
      if (!j.ok() || jchunk > b.end - b.start || size > b.end - b.start - jchunk) return false;
      Source jpeg = src;
      jpeg.data = data.subspan(b.start + jchunk, size);
      return ReadJpeg(jpeg, out);
    }
    const auto after = AfterFirstChunk(data, b, pic.major);
    if (!after) return false;
    const auto channels = ListBlocks(data, *after, b.end, pic.major);
    // A palette block inside the composite's own sub-blocks overrides the document palette for
    // this image only.
    Palette palette = pic.palette;
    for (const Block& c : channels) {
      if (c.id == kColourPalette && !ReadPalette(data, c, pic.major, palette)) return false;
    }
    if (at.depth != 1 && at.depth != 4 && at.depth != 8 && at.depth != 24) return false;
    return DecodeBitmap(data, channels, pic, at.compression, at.depth, palette, at.width, at.height,
                        out);
  }
  // No full-size composite was found among the blocks.
  return false;
}

// Normal blending of a straight-alpha layer onto a straight-alpha canvas.
void Blend(const Image& layer, int left, int top, unsigned opacity, Image& canvas) {
  // Parts of the layer outside the canvas are skipped pixel by pixel, so `left` and `top` may be
  // negative.
  for (int y = 0; y < layer.height; ++y) {
    const int cy = top + y;
    if (cy < 0 || cy >= canvas.height) continue;
    const std::uint8_t* s = layer.Row(y);
    for (int x = 0; x < layer.width; ++x, s += 4) {
      const int cx = left + x;
      if (cx < 0 || cx >= canvas.width) continue;
      std::uint8_t* d = canvas.At(cx, cy);
      // The layer's alpha scaled by the layer opacity: alpha 255 at opacity 128 gives (32640 +
      // 127) / 255 = 128.
      const unsigned a = (s[3] * opacity + 127) / 255;
      if (a == 0) continue;
      const unsigned da = d[3];
      // Nonzero because `a` is at least 1 here, so the division below is defined.
      const unsigned outA = a * 255 + da * (255 - a);  // scaled by 255
      for (int c = 0; c < 3; ++c) {
        // The colours are weighted by their alphas; onto a transparent pixel (da 0) the result is
        // the layer colour itself, with alpha (128 × 255 + 127) / 255 = 128.
        const unsigned v = s[c] * a * 255 + d[c] * da * (255 - a);
        d[c] = static_cast<std::uint8_t>((v + outA / 2) / outA);
      }
      d[3] = static_cast<std::uint8_t>((outA + 127) / 255);
    }
  }
}

// Edges in pixels, right and bottom exclusive, as stored in layer headers.
struct Rect {
  std::int32_t left, top, right, bottom;
};

Rect ReadRect(Reader& r) {
  Rect rc;
  rc.left = r.i32le();
  rc.top = r.i32le();
  rc.right = r.i32le();
  rc.bottom = r.i32le();
  return rc;
}

// Layers are blended in file order, each later one over those before it, with the document's
// compression, depth and palette.
bool BlendLayers(const Source& src, const Block& bank, const Picture& pic, Image& out) {
  const auto data = src.data;
  if (pic.depth != 1 && pic.depth != 4 && pic.depth != 8 && pic.depth != 24) {
    return Fail(src, why::kUnsupportedBits, pic.depth);
  }
  // The canvas is allocated before any layer proves its data; a tiny file
  // cannot describe a huge canvas worth blending.
  const std::uint64_t area = static_cast<std::uint64_t>(pic.width) * pic.height;
  // Example: a 100-byte file may describe at most max(4,194,304, 103,200) pixels.
  if (area > std::max<std::uint64_t>(kSmallCanvas, data.size() * kMaxDeflateRatio)) {
    return Fail(src, why::kTooFewBytes, data.size(), pic.width, pic.height);
  }
  if (!SizeOk(src, pic.width, pic.height, 4) || !out.Allocate(pic.width, pic.height, 4, 0)) {
    return false;
  }
  for (const Block& layer : ListBlocks(data, bank.start, bank.end, pic.major)) {
    if (layer.id != kLayer) continue;
    Reader r(data.first(layer.end));
    r.seek(layer.start);
    std::size_t channelsStart;
    std::uint32_t chunk = 0;
    // Version 4+ layer headers start with their chunk length and a name with a u16 length; version
    // 3 has a fixed 256-byte name.
    if (pic.major >= 4) {
      chunk = r.u32le();
      r.skip(r.u16le());  // name
    } else {
      r.skip(256);
    }
    const int type = r.u8();
    const Rect image = ReadRect(r);
    const Rect saved = ReadRect(r);
    const unsigned opacity = r.u8();
    r.u8();  // blend mode: every layer is blended normally
    // Bit 0 of the flags byte is the visibility.
    const bool visible = (r.u8() & 1) != 0;
    if (!r.ok()) return Fail(src, why::kDamaged);
    if (pic.major >= 4) {
      // Only layer types 1 and 2 carry a bitmap that is read here; other layers are skipped before
      // any of their offsets is checked.
      if (type != 1 && type != 2) continue;  // vector, adjustment, group... layers
      if (chunk > layer.end - layer.start) return Fail(src, why::kDamaged);
      // Then the layer's bitmap chunk (newer writers put a block before it).
      Reader e(data.first(layer.end));
      e.seek(layer.start + chunk);
      // An optional nested block before the bitmap chunk is stepped over by its header and length.
      if (e.match(std::string_view("~BK\0", 4))) {
        e.skip(2);
        e.skip(e.u32le());
      }
      const std::size_t bitmapChunk = e.pos();
      const std::uint32_t length = e.u32le();
      if (!e.ok() || length > layer.end - bitmapChunk) return Fail(src, why::kDamaged);
      channelsStart = bitmapChunk + length;
    } else {
      if (layer.initialLength > layer.end - layer.start) return Fail(src, why::kDamaged);
      channelsStart = layer.start + layer.initialLength;
    }
    // Checked only after the channel offsets, so a damaged hidden layer still fails the whole
    // picture.
    if (!visible || opacity == 0) continue;
    // The bitmap's size comes from the saved rectangle, which can be smaller than the layer's
    // image rectangle.
    const std::int64_t w = static_cast<std::int64_t>(saved.right) - saved.left;
    const std::int64_t h = static_cast<std::int64_t>(saved.bottom) - saved.top;
    if (w == 0 || h == 0) continue;  // an empty layer
    Image pixels;
    if (!SizeOk(src, w, h, 4)) return false;
    if (!DecodeBitmap(data, ListBlocks(data, channelsStart, layer.end, pic.major), pic,
                      pic.compression, pic.depth, pic.palette, static_cast<int>(w),
                      static_cast<int>(h), pixels)) {
      return Fail(src, why::kDamagedCompressed);
    }
    // The saved rectangle is relative to the image rectangle, whose corner gives the position on
    // the canvas.
    const std::int64_t left = static_cast<std::int64_t>(image.left) + saved.left;
    const std::int64_t top = static_cast<std::int64_t>(image.top) + saved.top;
    // A layer that lies wholly outside the canvas is decoded but not blended.
    if (left >= pic.width || top >= pic.height || left + w <= 0 || top + h <= 0) continue;
    Blend(pixels, static_cast<int>(left), static_cast<int>(top), opacity, out);
  }
  return true;
}

bool DecodePsp(const Source& src, Image& out) {
  const auto data = src.data;
  Reader r(data);
  // Compares the signature without its terminator.
  if (!r.match(std::string_view(kSignature, sizeof kSignature - 1))) {
    return Fail(src, why::kNoSignature, "Paint Shop Pro");
  }
  r.seek(32);
  Picture pic;
  pic.major = r.u16le();
  r.u16le();  // minor
  if (!r.ok()) return Fail(src, why::kCutShortHeader);
  // Versions outside 3 to 20 are refused outright.
  if (pic.major < 3 || pic.major > 20) return Fail(src, why::kPspVersion, pic.major);

  const auto blocks = ListBlocks(data, r.pos(), data.size(), pic.major);
  const Block* attributes = nullptr;
  const Block* layers = nullptr;
  const Block* composite = nullptr;
  // Only the first block of each kind counts; a composite bank is used only from version 4.
  for (const Block& b : blocks) {
    if (b.id == kImageAttributes && !attributes) attributes = &b;
    if (b.id == kLayerBank && !layers) layers = &b;
    if (b.id == kCompositeBank && !composite && pic.major >= 4) composite = &b;
    if (b.id == kColourPalette && !pic.hasPalette) {
      pic.hasPalette = ReadPalette(data, b, pic.major, pic.palette);
      // A palette block that does not parse fails the whole file.
      if (!pic.hasPalette) return Fail(src, why::kDamaged);
    }
  }
  if (!attributes || !ReadAttributes(data, *attributes, pic)) return Fail(src, why::kDamagedHeader);
  if (!SizeOk(src, pic.width, pic.height, 0)) return false;
  if (pic.compression > kLz77) return Fail(src, why::kUnsupportedCompression, pic.compression);
  // Without a palette, low depths read as evenly spaced greys: depth 4 gives 16 entries.
  if (!pic.hasPalette && pic.depth < 8) pic.palette = GreyPalette(1 << pic.depth);

  // A composite that fails to decode falls through to the layers rather than failing the file.
  if (composite && ReadComposite(src, *composite, pic, out)) return true;
  // With no layer bank left, the reason tells a damaged composite from a file with no picture at
  // all.
  if (!layers) return Fail(src, composite ? why::kDamagedCompressed : why::kNoPicture);
  return BlendLayers(src, *layers, pic, out);
}

}  // namespace

// Running out of memory is reported as such; any other exception leaves this function.
bool ReadPsp(const Source& src, Image& out) {
  try {
    return DecodePsp(src, out);
  } catch (const std::bad_alloc&) {
    return Fail(src, why::kOutOfMemory);
  }
}

}  // namespace formats
