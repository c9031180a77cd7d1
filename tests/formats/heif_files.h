// HEIC and AVIF files made in memory: single pictures through libheif's
// encoders, and grids assembled here from such pictures as tiles (libheif
// 1.15 writes no grids), the way phones store their photographs. Used by the
// reader's tests, the memory-limited bomb test and the memory bench.
#pragma once

#include <libheif/heif.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace heif_files {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The colour of pixel (x, y) of a picture being written.
using PixelFn = std::function<void(int x, int y, std::uint8_t* rgb)>;

// A single picture of w × h encoded with HEVC (x265) or AV1 (aom) at the
// encoder's fastest setting; empty when the encoder fails.
inline Bytes Encode(int w, int h, bool av1, const PixelFn& pixel, int quality = 60) {
  Bytes out;
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(ctx, av1 ? heif_compression_AV1 : heif_compression_HEVC,
                                          &encoder)
          .code != heif_error_Ok) {
    heif_context_free(ctx);
    return out;
  }
  heif_encoder_set_lossy_quality(encoder, quality);
  heif_encoder_set_parameter(encoder, av1 ? "speed" : "preset", av1 ? "9" : "ultrafast");
  heif_image* img = nullptr;
  heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
  heif_image_add_plane(img, heif_channel_interleaved, w, h, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixel(x, y, plane + static_cast<std::size_t>(stride) * y + x * 3);
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->save_alpha_channel = 0;
  if (heif_context_encode_image(ctx, img, encoder, options, nullptr).code == heif_error_Ok) {
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* user) {
      auto* bytes = static_cast<Bytes*>(user);
      const auto* p = static_cast<const std::uint8_t*>(data);
      bytes->insert(bytes->end(), p, p + size);
      return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    heif_context_write(ctx, &writer, &out);
  }
  heif_encoding_options_free(options);
  heif_image_release(img);
  heif_encoder_release(encoder);
  heif_context_free(ctx);
  return out;
}

namespace detail {

struct Out {
  Bytes b;
  Out& u8(unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Out& u16(unsigned v) { return u8(v >> 8).u8(v & 255); }
  Out& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Out& str(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Out& bytes(const Bytes& x) {
    b.insert(b.end(), x.begin(), x.end());
    return *this;
  }
};

inline Bytes Box(const char* type, const Bytes& body) {
  Out o;
  o.u32(static_cast<std::uint32_t>(body.size() + 8)).str(type).bytes(body);
  return o.b;
}
inline Bytes FullBox(const char* type, int version, std::uint32_t flags, const Bytes& body) {
  Out o;
  o.u8(version).u8(flags >> 16).u8((flags >> 8) & 255).u8(flags & 255).bytes(body);
  return Box(type, o.b);
}

// The top-level boxes of a file: (type, body) pairs.
inline std::vector<std::pair<std::string, Bytes>> Boxes(const Bytes& data, std::size_t from = 0,
                                                        std::size_t to = ~std::size_t{0}) {
  std::vector<std::pair<std::string, Bytes>> out;
  to = std::min(to, data.size());
  while (from + 8 <= to) {
    const std::size_t size = static_cast<std::size_t>(data[from]) << 24 | data[from + 1] << 16 |
                             data[from + 2] << 8 | data[from + 3];
    if (size < 8 || from + size > to) break;
    out.emplace_back(std::string(data.begin() + from + 4, data.begin() + from + 8),
                     Bytes(data.begin() + from + 8, data.begin() + from + size));
    from += size;
  }
  return out;
}

}  // namespace detail

// What a grid is made of: the coded tile (its codec configuration box, whole,
// and its data) and its size.
struct Tile {
  Bytes config;  // the hvcC or av1C box
  Bytes data;
  int width = 0, height = 0;
};

// The tile inside a single picture written by Encode: libheif writes one
// mdat holding just the picture's data.
inline Tile TileOf(const Bytes& file, int w, int h) {
  using namespace detail;
  Tile t;
  t.width = w;
  t.height = h;
  for (const auto& [type, body] : Boxes(file)) {
    if (type == "mdat") t.data = body;
    if (type != "meta") continue;
    for (const auto& [mt, mb] : Boxes(body, 4)) {
      if (mt != "iprp") continue;
      for (const auto& [pt, pb] : Boxes(mb)) {
        if (pt != "ipco") continue;
        for (const auto& [prop, pbody] : Boxes(pb)) {
          if (prop == "hvcC" || prop == "av1C") t.config = Box(prop.c_str(), pbody);
        }
      }
    }
  }
  return t;
}

// Makes every ispe box of `file` declare w × h: a file that claims another
// size than its coded pictures have.
inline void DeclareSize(Bytes& file, std::uint32_t w, std::uint32_t h) {
  for (std::size_t i = 4; i + 16 <= file.size(); ++i) {
    if (file[i] == 'i' && file[i + 1] == 's' && file[i + 2] == 'p' && file[i + 3] == 'e') {
      for (int k = 0; k < 4; ++k) {
        file[i + 8 + k] = static_cast<std::uint8_t>(w >> (24 - 8 * k));
        file[i + 12 + k] = static_cast<std::uint8_t>(h >> (24 - 8 * k));
      }
    }
  }
}

struct Grid {
  bool av1 = false;
  std::vector<Tile> tiles;        // distinct coded tiles
  std::vector<int> cells;         // per grid cell, row by row: index into tiles
  int rows = 1, columns = 1;      // at most 256 each
  int width = 0, height = 0;      // the picture, at most the tiles' extent
  std::vector<Bytes> transforms;  // irot, imir, clap boxes of the grid, in order
};

inline Bytes Ispe(int w, int h) {
  detail::Out o;
  o.u32(static_cast<std::uint32_t>(w)).u32(static_cast<std::uint32_t>(h));
  return detail::FullBox("ispe", 0, 0, o.b);
}

// A HEIF file whose primary item is the grid.
inline Bytes WriteGrid(const Grid& g) {
  using namespace detail;
  const int n = static_cast<int>(g.tiles.size());
  Out ftyp;
  ftyp.str(g.av1 ? "avif" : "heic").u32(0).str("mif1").str(g.av1 ? "avif" : "heic").str("miaf");
  // Items: 1 is the grid, 2.. the tiles.
  Out hdlr;
  hdlr.u32(0).str("pict").u32(0).u32(0).u32(0).u8(0);
  Out pitm;
  pitm.u16(1);
  Out iinf;
  iinf.u16(static_cast<unsigned>(n + 1));
  {
    Out e;
    e.u16(1).u16(0).str("grid").u8(0);
    iinf.bytes(FullBox("infe", 2, 0, e.b));
  }
  for (int i = 0; i < n; ++i) {
    Out e;
    e.u16(static_cast<unsigned>(2 + i)).u16(0).str(g.av1 ? "av01" : "hvc1").u8(0);
    iinf.bytes(FullBox("infe", 2, 1, e.b));  // hidden
  }
  Out dimg;
  dimg.u16(1).u16(static_cast<unsigned>(g.cells.size()));
  for (int c : g.cells) dimg.u16(static_cast<unsigned>(2 + c));
  const Bytes iref = FullBox("iref", 0, 0, Box("dimg", dimg.b));
  // Properties: 1 the grid's size, 2.. its transformations, then per tile its
  // configuration and size.
  Out ipco;
  ipco.bytes(Ispe(g.width, g.height));
  for (const Bytes& t : g.transforms) ipco.bytes(t);
  const int firstTile = 2 + static_cast<int>(g.transforms.size());
  for (const Tile& t : g.tiles) ipco.bytes(t.config).bytes(Ispe(t.width, t.height));
  Out ipma;
  ipma.u32(static_cast<std::uint32_t>(n + 1));
  // 15-bit property indices (flag 1): a phone's grid has hundreds of properties.
  ipma.u16(1).u8(static_cast<unsigned>(1 + g.transforms.size())).u16(1);
  for (std::size_t k = 0; k < g.transforms.size(); ++k)
    ipma.u16(0x8000 | static_cast<unsigned>(2 + k));
  for (int i = 0; i < n; ++i) {
    ipma.u16(static_cast<unsigned>(2 + i)).u8(2);
    ipma.u16(0x8000 | static_cast<unsigned>(firstTile + 2 * i))
        .u16(static_cast<unsigned>(firstTile + 2 * i + 1));
  }
  const Bytes iprp = Box("iprp", Box("ipco", ipco.b) + FullBox("ipma", 0, 1, ipma.b));
  const bool wide = g.width > 65535 || g.height > 65535;
  Out grid;
  grid.u8(0)
      .u8(wide ? 1 : 0)
      .u8(static_cast<unsigned>(g.rows - 1))
      .u8(static_cast<unsigned>(g.columns - 1));
  if (wide) {
    grid.u32(static_cast<std::uint32_t>(g.width)).u32(static_cast<std::uint32_t>(g.height));
  } else {
    grid.u16(static_cast<unsigned>(g.width)).u16(static_cast<unsigned>(g.height));
  }
  const Bytes idat = Box("idat", grid.b);
  // iloc version 1, 4-byte offsets and lengths; its size does not depend on
  // the offsets, so it is laid out once with zeros to measure the meta box.
  auto iloc = [&](std::uint32_t dataStart) {
    Out o;
    o.u8(0x44).u8(0x00).u16(static_cast<unsigned>(n + 1));
    o.u16(1).u16(1).u16(0).u16(1).u32(0).u32(static_cast<std::uint32_t>(grid.b.size()));
    std::uint32_t at = dataStart;
    for (int i = 0; i < n; ++i) {
      o.u16(static_cast<unsigned>(2 + i))
          .u16(0)
          .u16(0)
          .u16(1)
          .u32(at)
          .u32(static_cast<std::uint32_t>(g.tiles[i].data.size()));
      at += static_cast<std::uint32_t>(g.tiles[i].data.size());
    }
    return FullBox("iloc", 1, 0, o.b);
  };
  auto meta = [&](std::uint32_t dataStart) {
    Out body;
    body.bytes(FullBox("hdlr", 0, 0, hdlr.b)).bytes(FullBox("pitm", 0, 0, pitm.b));
    body.bytes(FullBox("iinf", 0, 0, iinf.b)).bytes(iref).bytes(iprp).bytes(idat);
    body.bytes(iloc(dataStart));
    return FullBox("meta", 0, 0, body.b);
  };
  const Bytes head = Box("ftyp", ftyp.b);
  const std::size_t metaSize = meta(0).size();
  Out file;
  file.bytes(head).bytes(meta(static_cast<std::uint32_t>(head.size() + metaSize + 8)));
  Out mdat;
  for (const Tile& t : g.tiles) mdat.bytes(t.data);
  file.bytes(Box("mdat", mdat.b));
  return file.b;
}

}  // namespace heif_files
