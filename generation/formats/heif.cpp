// HEIC and AVIF. libheif checks the file first, with its own limits, and
// gives the colour description and the stored thumbnails; the boxes that say
// how the picture is built (its coded images, a grid's tiles, the alpha, the
// rotation, mirroring and crop) are read here. Each coded image is decoded by
// its codec's library (libde265, dav1d) into planes held by the decoder, and
// turned into RGB one row at a time straight into the thumbnail's cells, or
// into the picture when no thumbnail size is asked; a grid goes tile by tile.
// What the decoders will need is known from what the file declares and
// checked against the memory budget before anything is decoded.
#include <dav1d/dav1d.h>
#include <libde265/de265.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "generation/formats/colour.h"
#include "generation/formats/formats.h"
#include "generation/formats/reader.h"
#include "generation/formats/resample.h"

namespace formats {
namespace {

constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
         static_cast<unsigned char>(s[3]);
}

// ---- libheif: the first check, the colour and the stored thumbnails ----

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct NclxFree {
  void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

// The longest side libheif may accept: a square of it is kMaxPixels.
int MaxSide() {
  static const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(kMaxPixels))));
  return std::min(side, 1 << 15);
}

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    heif_init(nullptr);
    de265_init();
    de265_set_verbosity(0);
  });
}

// A stored thumbnail of the primary image that covers what `src` asks for,
// in the same proportions, and its item; null when there is none.
Handle CoveringThumbnail(heif_image_handle* primary, const Source& src, int w, int h,
                         std::uint32_t& id) {
  const int target = TargetWidth(src, w, h);
  if (target <= 0) return nullptr;
  const std::int64_t needW = target;
  const std::int64_t needH = src.keepRatio ? (needW * h + w - 1) / w : needW;
  const int count = heif_image_handle_get_number_of_thumbnails(primary);
  if (count <= 0 || count > 16) return nullptr;
  heif_item_id ids[16];
  const int n = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids, count);
  for (int i = 0; i < n; ++i) {
    heif_image_handle* t = nullptr;
    if (heif_image_handle_get_thumbnail(primary, ids[i], &t).code != heif_error_Ok) continue;
    Handle thumb(t);
    const int tw = heif_image_handle_get_width(t);
    const int th = heif_image_handle_get_height(t);
    const bool sameShape =
        th > 0 && std::abs(static_cast<double>(tw) / th - static_cast<double>(w) / h) < 0.01;
    if (sameShape && tw >= needW && th >= needH) {
      id = ids[i];
      return thumb;
    }
  }
  return nullptr;
}

// The nclx description stored for an image, when there is one.
struct ColourCoding {
  bool known = false;
  int primaries = 2, matrix = 2;
  bool fullRange = true;
};

ColourCoding StoredCoding(heif_image_handle* handle) {
  ColourCoding coding;
  heif_color_profile_nclx* raw = nullptr;
  // libheif may hand out the description even when it reports an error
  // about it (unknown primaries): free it either way.
  const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
  const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
  if (error.code != heif_error_Ok || !nclx) return coding;
  coding.known = true;
  coding.primaries = nclx->color_primaries;
  coding.matrix = nclx->matrix_coefficients;
  coding.fullRange = nclx->full_range_flag != 0;
  return coding;
}

// The profile that describes the decoded samples: the stored ICC profile, or
// one built from the nclx primaries and transfer when they are not sRGB's.
void TakeColour(heif_image_handle* handle, Image& out) {
  switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
      const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
      if (size == 0 || size > (64u << 20)) return;
      std::vector<std::uint8_t> icc(size);
      if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) {
        AttachProfile(out, icc, false);
      }
      return;
    }
    case heif_color_profile_type_nclx: {
      heif_color_profile_nclx* raw = nullptr;
      const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
      const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
      if (error.code != heif_error_Ok || !nclx) return;
      const int primaries = nclx->color_primaries;
      const int transfer = nclx->transfer_characteristics;
      // 1 and 2: BT.709 primaries or unspecified; 13 and 2: the sRGB curve or
      // unspecified. Curves we cannot follow (PQ, HLG) are taken as sRGB's.
      Transfer curve = Transfer::Srgb;
      switch (transfer) {
        case 1:
        case 6:
        case 14:
        case 15:
          curve = Transfer::Bt709;
          break;
        case 4:
          curve = Transfer::Gamma22;
          break;
        case 5:
          curve = Transfer::Gamma28;
          break;
        case 8:
          curve = Transfer::Linear;
          break;
        default:
          break;
      }
      if ((primaries == 1 || primaries == 2) && curve == Transfer::Srgb) return;
      const double xy[6] = {nclx->color_primary_red_x,   nclx->color_primary_red_y,
                            nclx->color_primary_green_x, nclx->color_primary_green_y,
                            nclx->color_primary_blue_x,  nclx->color_primary_blue_y};
      const double white[2] = {nclx->color_primary_white_x, nclx->color_primary_white_y};
      AttachProfile(out, RgbProfile(xy, white, curve), false);
      return;
    }
    default:
      return;
  }
}

// ---- The boxes ----

struct Property {
  std::uint32_t type = 0;
  std::span<const std::uint8_t> body;  // after the box header
};

struct Item {
  std::uint32_t id = 0;
  std::uint32_t type = 0;
  int method = 0;  // where its data lies: 0 in the file, 1 in idat
  std::uint64_t base = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;  // offset, length
  std::vector<std::uint16_t> properties;                         // ipco indices from 1, in order
};

struct Reference {
  std::uint32_t type = 0, from = 0;
  std::vector<std::uint32_t> to;
};

struct Container {
  std::span<const std::uint8_t> file, idat;
  std::uint32_t primary = 0;
  std::map<std::uint32_t, Item> items;
  std::vector<Property> properties;
  std::vector<Reference> references;

  const Item* Find(std::uint32_t id) const {
    const auto it = items.find(id);
    return it == items.end() ? nullptr : &it->second;
  }
  // The item's first property of `type`, or null.
  const Property* Get(const Item& item, std::uint32_t type) const {
    for (std::uint16_t index : item.properties) {
      if (index >= 1 && index <= properties.size() && properties[index - 1].type == type) {
        return &properties[index - 1];
      }
    }
    return nullptr;
  }
  // The items a reference of `type` from `from` names, in order.
  const std::vector<std::uint32_t>* Targets(std::uint32_t type, std::uint32_t from) const {
    for (const Reference& r : references) {
      if (r.type == type && r.from == from) return &r.to;
    }
    return nullptr;
  }
};

// As libheif: no more items, properties and extents than this.
constexpr std::size_t kMaxItems = 20000;
constexpr std::size_t kMaxExtents = 32;
constexpr std::size_t kMaxReferences = 1 << 17;  // a grid has at most 256 × 256 tiles

// Calls f(type, body) for each box in `data`; false when a box runs past the
// end or f returns false.
template <class F>
bool ForEachBox(std::span<const std::uint8_t> data, F&& f) {
  Reader r(data);
  while (r.remaining() > 0) {
    if (!r.has(8)) return false;
    std::uint64_t size = r.u32be();
    const std::uint32_t type = r.u32be();
    std::uint64_t header = 8;
    if (size == 1) {
      if (!r.has(8)) return false;
      size = std::uint64_t{r.u32be()} << 32;
      size |= r.u32be();
      header = 16;
    } else if (size == 0) {
      size = header + r.remaining();
    }
    if (size < header || size - header > r.remaining()) return false;
    if (!f(type, r.bytes(static_cast<std::size_t>(size - header)))) return false;
  }
  return true;
}

// A value of `bytes` bytes (0, 4 or 8), big-endian.
bool ReadSized(Reader& r, int bytes, std::uint64_t& v) {
  v = 0;
  if (bytes == 0) return true;
  if (bytes != 4 && bytes != 8) return false;
  if (bytes == 8) v = std::uint64_t{r.u32be()} << 32;
  v |= r.u32be();
  return r.ok();
}

bool ParseIloc(std::span<const std::uint8_t> body, Container& c) {
  Reader r(body);
  const int version = r.u8();
  r.skip(3);
  const int sizes = r.u8();
  const int more = r.u8();
  const int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
  const int indexSize = version >= 1 ? more & 15 : 0;
  const std::uint32_t count = version < 2 ? r.u16be() : r.u32be();
  if (version > 2 || count > kMaxItems) return false;
  for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
    const std::uint32_t id = version < 2 ? r.u16be() : r.u32be();
    int method = 0;
    if (version >= 1) method = r.u16be() & 15;
    r.skip(2);  // data reference index
    std::uint64_t base = 0;
    if (!ReadSized(r, baseSize, base)) return false;
    const int extents = r.u16be();
    if (static_cast<std::size_t>(extents) > kMaxExtents) return false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> list;
    for (int e = 0; e < extents; ++e) {
      std::uint64_t index = 0, offset = 0, length = 0;
      if (!ReadSized(r, indexSize, index) || !ReadSized(r, offsetSize, offset) ||
          !ReadSized(r, lengthSize, length)) {
        return false;
      }
      list.emplace_back(offset, length);
    }
    const auto it = c.items.find(id);
    if (it != c.items.end()) {
      it->second.method = method;
      it->second.base = base;
      it->second.extents = std::move(list);
    }
  }
  return r.ok();
}

bool ParseIinf(std::span<const std::uint8_t> body, Container& c) {
  Reader r(body);
  const int version = r.u8();
  r.skip(3);
  r.skip(version == 0 ? 2 : 4);  // entry count: the boxes say it
  if (!r.ok()) return false;
  return ForEachBox(body.subspan(r.pos()), [&](std::uint32_t type, auto infe) {
    if (type != FourCC("infe")) return true;
    Reader e(infe);
    const int v = e.u8();
    e.skip(3);
    if (v < 2) return e.ok();  // no item type: nothing we read
    Item item;
    item.id = v == 2 ? e.u16be() : e.u32be();
    e.skip(2);  // protection index
    item.type = e.u32be();
    if (!e.ok() || c.items.size() >= kMaxItems) return false;
    c.items.emplace(item.id, std::move(item));
    return true;
  });
}

bool ParseIref(std::span<const std::uint8_t> body, Container& c) {
  Reader r(body);
  const int version = r.u8();
  r.skip(3);
  if (!r.ok()) return false;
  std::size_t total = 0;
  return ForEachBox(body.subspan(r.pos()), [&](std::uint32_t type, auto refs) {
    Reader e(refs);
    Reference ref;
    ref.type = type;
    ref.from = version == 0 ? e.u16be() : e.u32be();
    const int count = e.u16be();
    total += static_cast<std::size_t>(count);
    if (!e.ok() || total > kMaxReferences) return false;
    ref.to.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) ref.to.push_back(version == 0 ? e.u16be() : e.u32be());
    if (!e.ok()) return false;
    c.references.push_back(std::move(ref));
    return true;
  });
}

bool ParseIprp(std::span<const std::uint8_t> body, Container& c) {
  return ForEachBox(body, [&](std::uint32_t type, auto inner) {
    if (type == FourCC("ipco")) {
      return ForEachBox(inner, [&](std::uint32_t t, auto b) {
        if (c.properties.size() >= kMaxItems) return false;
        c.properties.push_back({t, b});
        return true;
      });
    }
    if (type != FourCC("ipma")) return true;
    Reader r(inner);
    const int version = r.u8();
    r.skip(2);
    const bool wide = (r.u8() & 1) != 0;
    const std::uint32_t count = r.u32be();
    if (count > kMaxItems) return false;
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
      const std::uint32_t id = version < 1 ? r.u16be() : r.u32be();
      const int n = r.u8();
      const auto it = c.items.find(id);
      for (int k = 0; k < n; ++k) {
        const std::uint16_t index = wide ? r.u16be() & 0x7FFF : r.u8() & 0x7F;
        if (it != c.items.end() && it->second.properties.size() < 64) {
          it->second.properties.push_back(index);
        }
      }
    }
    return r.ok();
  });
}

// Reads the meta box of `file` into `c`; false for a file whose boxes do not
// hold together.
bool ParseContainer(std::span<const std::uint8_t> file, Container& c) {
  c.file = file;
  std::span<const std::uint8_t> meta;
  if (!ForEachBox(file,
                  [&](std::uint32_t type, auto body) {
                    if (type == FourCC("meta") && meta.empty()) meta = body;
                    return true;
                  }) ||
      meta.size() < 4) {
    return false;
  }
  // Items first, so that their locations and properties find them.
  std::span<const std::uint8_t> iloc, iref, iprp;
  const bool boxes = ForEachBox(meta.subspan(4), [&](std::uint32_t type, auto body) {
    if (type == FourCC("pitm")) {
      Reader r(body);
      const int version = r.u8();
      r.skip(3);
      c.primary = version == 0 ? r.u16be() : r.u32be();
      return r.ok();
    }
    if (type == FourCC("iinf")) return ParseIinf(body, c);
    if (type == FourCC("iloc")) iloc = body;
    if (type == FourCC("iref")) iref = body;
    if (type == FourCC("iprp")) iprp = body;
    if (type == FourCC("idat")) c.idat = body;
    return true;
  });
  return boxes && ParseIloc(iloc, c) && (iref.empty() || ParseIref(iref, c)) && ParseIprp(iprp, c);
}

// The bytes of an item: a span of the file when they lie in one piece, else
// gathered into `store`. False when an extent lies outside its source.
bool ItemData(const Container& c, const Item& item, std::vector<std::uint8_t>& store,
              std::span<const std::uint8_t>& out) {
  if (item.method > 1 || item.extents.empty()) return false;
  const std::span<const std::uint8_t> source = item.method == 0 ? c.file : c.idat;
  std::vector<std::span<const std::uint8_t>> pieces;
  std::uint64_t total = 0;
  for (const auto& [offset, length] : item.extents) {
    const std::uint64_t start = item.base + offset;
    if (start < item.base || start > source.size()) return false;
    const std::uint64_t n = length == 0 ? source.size() - start : length;
    if (n > source.size() - start) return false;
    total += n;
    if (total > source.size()) return false;
    pieces.push_back(source.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(n)));
  }
  if (pieces.size() == 1) {
    out = pieces.front();
    return true;
  }
  store.clear();
  store.reserve(static_cast<std::size_t>(total));
  for (const auto& p : pieces) store.insert(store.end(), p.begin(), p.end());
  out = store;
  return true;
}

// ---- What a coded image declares ----

struct Coded {
  const Item* item = nullptr;
  bool av1 = false;
  int width = 0, height = 0;  // ispe
  int bits = 8;
  int chroma = 1;  // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
  std::span<const std::uint8_t> config;
  std::uint64_t dataBytes = 0;
  bool unsupported = false;  // coded in a way we do not decode
};

bool SpatialExtent(const Container& c, const Item& item, int& w, int& h) {
  const Property* ispe = c.Get(item, FourCC("ispe"));
  if (ispe == nullptr) return false;
  Reader r(ispe->body);
  r.skip(4);
  const std::uint32_t pw = r.u32be(), ph = r.u32be();
  if (!r.ok() || !DimensionsOk(pw, ph)) return false;
  w = static_cast<int>(pw);
  h = static_cast<int>(ph);
  return true;
}

bool Describe(const Container& c, std::uint32_t id, Coded& out) {
  const Item* item = c.Find(id);
  if (item == nullptr || !SpatialExtent(c, *item, out.width, out.height)) return false;
  out.item = item;
  std::uint64_t bytes = 0;
  for (const auto& e : item->extents) bytes += e.second;
  out.dataBytes = bytes;
  if (item->type == FourCC("hvc1")) {
    const Property* hvcc = c.Get(*item, FourCC("hvcC"));
    if (hvcc == nullptr || hvcc->body.size() < 23) return false;
    out.config = hvcc->body;
    out.chroma = hvcc->body[16] & 3;
    out.bits = 8 + std::max(hvcc->body[17] & 7, hvcc->body[18] & 7);
    return true;
  }
  if (item->type == FourCC("av01")) {
    const Property* av1c = c.Get(*item, FourCC("av1C"));
    if (av1c == nullptr || av1c->body.size() < 4) return false;
    out.av1 = true;
    out.config = av1c->body;
    const std::uint8_t b = av1c->body[2];
    out.bits = (b & 0x20) != 0 ? 12 : (b & 0x40) != 0 ? 10 : 8;
    const bool mono = (b & 0x10) != 0, sx = (b & 0x08) != 0, sy = (b & 0x04) != 0;
    out.chroma = mono ? 0 : sx && sy ? 1 : sx ? 2 : 3;
    return true;
  }
  out.unsupported = true;
  return false;
}

// What decoding one coded image may take: its planes, the decoder's own
// tables beside them (libde265 keeps motion and block data per 4 × 4 pixels,
// dav1d less), and libde265's copy of the coded data.
std::uint64_t DecodeCost(const Coded& p) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(p.width + 64) * (p.height + 64);
  const std::uint64_t sample = p.bits > 8 ? 2 : 1;
  const std::uint64_t planes = pixels * sample *
                               (p.chroma == 0   ? 2
                                : p.chroma == 1 ? 3
                                : p.chroma == 2 ? 4
                                                : 6) /
                               2;
  return planes + (p.av1 ? pixels * 3 / 4 : pixels * 5 / 4 + p.dataBytes);
}

// ---- Decoding a coded image into planes ----

// The planes of a decoded picture, owned by the decoder that made them.
struct Planes {
  int width = 0, height = 0;  // luma samples
  int bits = 8;
  int chroma = 1;                    // as Coded::chroma
  const std::uint8_t* data[3] = {};  // Y, Cb, Cr (Y alone for monochrome)
  std::ptrdiff_t stride[3] = {};
  ColourCoding coding;  // from the bitstream
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Decodes `data` (the item's bytes) into planes no larger than `maxPixels`.
  virtual bool Decode(const Coded& p, std::span<const std::uint8_t> data, std::uint64_t maxPixels,
                      bool exact, Planes& out) = 0;
};

// libde265, fed the parameter sets of hvcC and then the item's NAL units.
class HevcDecoder final : public Decoder {
 public:
  ~HevcDecoder() override { Close(); }

  bool Decode(const Coded& p, std::span<const std::uint8_t> data, std::uint64_t maxPixels,
              bool exact, Planes& out) override {
    Close();
    ctx_ = de265_new_decoder();
    if (ctx_ == nullptr) return false;
    limit_ = maxPixels;
    // Pictures larger than the file declared are refused as they are
    // allocated, before any sample is decoded.
    static de265_image_allocation allocation = {GetBuffer, ReleaseBuffer};
    de265_set_image_allocation_functions(ctx_, &allocation, this);
    // SAO filters a copy of the whole picture; its small corrections do not
    // survive the reduction to a thumbnail.
    if (!exact) de265_set_parameter_bool(ctx_, DE265_DECODER_PARAM_DISABLE_SAO, 1);
    Reader config(p.config);
    config.skip(21);
    const int lengthSize = (config.u8() & 3) + 1;
    const int arrays = config.u8();
    for (int a = 0; a < arrays && config.ok(); ++a) {
      config.skip(1);
      const int count = config.u16be();
      for (int n = 0; n < count && config.ok(); ++n) {
        const int length = config.u16be();
        const auto nal = config.bytes(static_cast<std::size_t>(length));
        if (!config.ok()) return false;
        de265_push_NAL(ctx_, nal.data(), length, 0, nullptr);
      }
    }
    if (!config.ok()) return false;
    Reader r(data);
    while (r.remaining() > 0) {
      std::uint32_t length = 0;
      for (int i = 0; i < lengthSize; ++i) length = length << 8 | r.u8();
      const auto nal = r.bytes(length);
      if (!r.ok()) return false;
      de265_push_NAL(ctx_, nal.data(), static_cast<int>(length), 0, nullptr);
    }
    de265_flush_data(ctx_);
    int more = 1;
    while (more != 0 && image_ == nullptr) {
      more = 0;
      if (de265_decode(ctx_, &more) != DE265_OK) break;
      image_ = de265_get_next_picture(ctx_);
    }
    if (image_ == nullptr) return false;
    out.width = de265_get_image_width(image_, 0);
    out.height = de265_get_image_height(image_, 0);
    out.bits = de265_get_bits_per_pixel(image_, 0);
    out.chroma = de265_get_chroma_format(image_);
    const int planes = out.chroma == de265_chroma_mono ? 1 : 3;
    for (int c = 0; c < planes; ++c) {
      int stride = 0;
      out.data[c] = de265_get_image_plane(image_, c, &stride);
      out.stride[c] = stride;
      if (out.data[c] == nullptr || de265_get_bits_per_pixel(image_, c) != out.bits) return false;
    }
    out.coding.known = true;
    out.coding.primaries = de265_get_image_colour_primaries(image_);
    out.coding.matrix = de265_get_image_matrix_coefficients(image_);
    out.coding.fullRange = de265_get_image_full_range_flag(image_) != 0;
    return out.bits >= 8 && out.bits <= 16;
  }

 private:
  static int GetBuffer(de265_decoder_context* ctx, de265_image_spec* wanted, de265_image* img,
                       void* self) {
    const auto* d = static_cast<const HevcDecoder*>(self);
    if (wanted->width <= 0 || wanted->height <= 0 ||
        static_cast<std::uint64_t>(wanted->width) * static_cast<std::uint64_t>(wanted->height) >
            d->limit_) {
      return 0;
    }
    return de265_get_default_image_allocation_functions()->get_buffer(ctx, wanted, img, nullptr);
  }
  static void ReleaseBuffer(de265_decoder_context* ctx, de265_image* img, void*) {
    de265_get_default_image_allocation_functions()->release_buffer(ctx, img, nullptr);
  }
  void Close() {
    if (ctx_ == nullptr) return;
    if (image_ != nullptr) de265_release_next_picture(ctx_);
    de265_free_decoder(ctx_);
    ctx_ = nullptr;
    image_ = nullptr;
  }

  de265_decoder_context* ctx_ = nullptr;
  const de265_image* image_ = nullptr;
  std::uint64_t limit_ = 0;
};

// dav1d on one thread, fed the configuration OBUs of av1C and then the item.
class Av1Decoder final : public Decoder {
 public:
  ~Av1Decoder() override { Close(); }

  bool Decode(const Coded& p, std::span<const std::uint8_t> data, std::uint64_t maxPixels, bool,
              Planes& out) override {
    Close();
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    settings.n_threads = 1;
    settings.max_frame_delay = 1;
    settings.apply_grain = 0;  // grain is noise the thumbnail would average away
    settings.all_layers = 0;
    settings.logger.callback = Quiet;  // a damaged file's complaint is no message of ours
    settings.frame_size_limit = static_cast<unsigned>(std::min<std::uint64_t>(maxPixels, 1u << 31));
    if (dav1d_open(&ctx_, &settings) != 0) return false;
    stream_.assign(p.config.begin() + 4, p.config.end());
    stream_.insert(stream_.end(), data.begin(), data.end());
    Dav1dData chunk{};
    if (dav1d_data_wrap(&chunk, stream_.data(), stream_.size(), KeepData, nullptr) != 0) {
      return false;
    }
    bool got = false;
    for (int round = 0; round < 64 && !got; ++round) {
      if (chunk.sz > 0) {
        const int sent = dav1d_send_data(ctx_, &chunk);
        if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) break;
      }
      const int res = dav1d_get_picture(ctx_, &picture_);
      if (res == 0) {
        got = true;
      } else if (res != DAV1D_ERR(EAGAIN) || chunk.sz == 0) {
        if (res != DAV1D_ERR(EAGAIN)) break;
        // All sent and nothing out: drain what the decoder holds.
        got = dav1d_get_picture(ctx_, &picture_) == 0;
        break;
      }
    }
    if (chunk.sz > 0) dav1d_data_unref(&chunk);
    if (!got) return false;
    held_ = true;
    out.width = picture_.p.w;
    out.height = picture_.p.h;
    out.bits = picture_.p.bpc;
    switch (picture_.p.layout) {
      case DAV1D_PIXEL_LAYOUT_I400:
        out.chroma = 0;
        break;
      case DAV1D_PIXEL_LAYOUT_I420:
        out.chroma = 1;
        break;
      case DAV1D_PIXEL_LAYOUT_I422:
        out.chroma = 2;
        break;
      default:
        out.chroma = 3;
        break;
    }
    for (int c = 0; c < (out.chroma == 0 ? 1 : 3); ++c) {
      out.data[c] = static_cast<const std::uint8_t*>(picture_.data[c]);
      out.stride[c] = picture_.stride[c == 0 ? 0 : 1];
      if (out.data[c] == nullptr) return false;
    }
    if (picture_.seq_hdr != nullptr) {
      out.coding.known = true;
      out.coding.primaries = picture_.seq_hdr->pri;
      out.coding.matrix = picture_.seq_hdr->mtrx;
      out.coding.fullRange = picture_.seq_hdr->color_range != 0;
    }
    return out.bits >= 8 && out.bits <= 16 && out.width > 0 && out.height > 0;
  }

 private:
  static void KeepData(const std::uint8_t*, void*) {}  // stream_ owns the bytes
  static void Quiet(void*, const char*, va_list) {}
  void Close() {
    if (held_) dav1d_picture_unref(&picture_);
    held_ = false;
    if (ctx_ != nullptr) dav1d_close(&ctx_);
    ctx_ = nullptr;
  }

  Dav1dContext* ctx_ = nullptr;
  Dav1dPicture picture_{};
  bool held_ = false;
  std::vector<std::uint8_t> stream_;
};

// ---- From planes to RGB rows ----

// Y'CbCr to R'G'B' for one picture, after H.273: the matrix, the range, and
// the sample depth.
class RowConverter {
 public:
  RowConverter(const Planes& p, const ColourCoding& stored) : p_(p) {
    const ColourCoding& c = stored.known ? stored : p.coding;
    const double max = static_cast<double>((1 << p.bits) - 1);
    const double unit = static_cast<double>(1 << (p.bits - 8));
    if (c.fullRange) {
      yOffset_ = 0;
      yScale_ = 255.0 / max;
      cScale_ = 255.0 / max;
    } else {
      yOffset_ = 16 * unit;
      yScale_ = 255.0 / (219 * unit);
      cScale_ = 255.0 / (224 * unit);
    }
    cOffset_ = 128 * unit;
    identity_ = c.matrix == 0;
    double kr = 0.299, kb = 0.114;  // BT.601, and what unknown matrices get
    switch (c.matrix) {
      case 1:
        kr = 0.2126;
        kb = 0.0722;
        break;
      case 4:
        kr = 0.30;
        kb = 0.11;
        break;
      case 7:
        kr = 0.212;
        kb = 0.087;
        break;
      case 9:
      case 10:
        kr = 0.2627;
        kb = 0.0593;
        break;
      default:
        break;
    }
    rCr_ = 2 * (1 - kr);
    bCb_ = 2 * (1 - kb);
    gCb_ = -2 * kb * (1 - kb) / (1 - kb - kr);
    gCr_ = -2 * kr * (1 - kr) / (1 - kb - kr);
  }

  // `count` RGB pixels of luma row y from column x.
  void Row(int y, int x, int count, std::uint8_t* rgb) const {
    const int sx = p_.chroma == 1 || p_.chroma == 2 ? 1 : 0;
    const int sy = p_.chroma == 1 ? 1 : 0;
    for (int i = 0; i < count; ++i, rgb += 3) {
      const int px = x + i;
      const double yv = (Sample(0, px, y) - yOffset_) * yScale_;
      if (p_.chroma == 0) {
        rgb[0] = rgb[1] = rgb[2] = Clamp(yv);
        continue;
      }
      const double cb = (Sample(1, px >> sx, y >> sy) - cOffset_) * cScale_;
      const double cr = (Sample(2, px >> sx, y >> sy) - cOffset_) * cScale_;
      if (identity_) {  // G, B, R stored as Y, Cb, Cr
        rgb[0] = Clamp(cr + 128);
        rgb[1] = Clamp(yv);
        rgb[2] = Clamp(cb + 128);
        continue;
      }
      rgb[0] = Clamp(yv + rCr_ * cr);
      rgb[1] = Clamp(yv + gCb_ * cb + gCr_ * cr);
      rgb[2] = Clamp(yv + bCb_ * cb);
    }
  }

  // `count` alpha samples of row y from column x, scaled to 8 bits.
  void Alpha(int y, int x, int count, std::uint8_t* out) const {
    const double scale = 255.0 / ((1 << p_.bits) - 1);
    for (int i = 0; i < count; ++i) out[i] = Clamp(Sample(0, x + i, y) * scale);
  }

 private:
  double Sample(int c, int x, int y) const {
    const std::uint8_t* row = p_.data[c] + p_.stride[c] * y;
    if (p_.bits == 8) return row[x];
    return reinterpret_cast<const std::uint16_t*>(row)[x];
  }
  static std::uint8_t Clamp(double v) {
    return static_cast<std::uint8_t>(v <= 0 ? 0 : v >= 255 ? 255 : v + 0.5);
  }

  const Planes& p_;
  double yOffset_ = 0, yScale_ = 1, cOffset_ = 128, cScale_ = 1;
  double rCr_ = 0, gCb_ = 0, gCr_ = 0, bCb_ = 0;
  bool identity_ = false;
};

// ---- The picture's layout: a grid of coded tiles, or one coded image ----

struct Layout {
  int width = 0, height = 0;  // of the whole picture, before any transformation
  int columns = 1, rows = 1;
  std::vector<std::uint32_t> tiles;  // row by row
  int tileWidth = 0, tileHeight = 0;
  std::vector<Coded> coded;  // what each distinct tile declares, by first use
  bool unsupported = false;  // a tile is coded in a way we do not decode
};

bool MakeLayout(const Container& c, const Item& item, Layout& out) {
  if (item.type == FourCC("grid")) {
    std::vector<std::uint8_t> store;
    std::span<const std::uint8_t> data;
    if (!ItemData(c, item, store, data)) return false;
    Reader r(data);
    r.skip(1);  // version
    const bool wide = (r.u8() & 1) != 0;
    out.rows = r.u8() + 1;
    out.columns = r.u8() + 1;
    const std::uint32_t w = wide ? r.u32be() : r.u16be();
    const std::uint32_t h = wide ? r.u32be() : r.u16be();
    const auto* tiles = c.Targets(FourCC("dimg"), item.id);
    if (!r.ok() || tiles == nullptr || !DimensionsOk(w, h) ||
        tiles->size() != static_cast<std::size_t>(out.rows) * out.columns) {
      return false;
    }
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.tiles = *tiles;
  } else {
    if (!SpatialExtent(c, item, out.width, out.height)) return false;
    out.tiles = {item.id};
  }
  // Every tile is one coded image of one size; a tile used again declares
  // nothing new.
  std::map<std::uint32_t, bool> seen;
  for (std::uint32_t id : out.tiles) {
    if (!seen.emplace(id, true).second) continue;
    Coded p;
    if (!Describe(c, id, p)) {
      out.unsupported = p.unsupported;
      return false;
    }
    if (out.coded.empty()) {
      out.tileWidth = p.width;
      out.tileHeight = p.height;
    } else if (p.width != out.tileWidth || p.height != out.tileHeight) {
      return false;
    }
    out.coded.push_back(p);
  }
  if (item.type != FourCC("grid")) {
    out.tileWidth = out.width;
    out.tileHeight = out.height;
  }
  return static_cast<std::int64_t>(out.tileWidth) * out.columns >= out.width &&
         static_cast<std::int64_t>(out.tileHeight) * out.rows >= out.height;
}

// The most a layout's tiles need at once: the costliest tile.
std::uint64_t LayoutCost(const Layout& l) {
  std::uint64_t most = 0;
  for (const Coded& p : l.coded) most = std::max(most, DecodeCost(p));
  return most;
}

// ---- Rotation, mirroring and crop ----

// Where the stored picture's pixels go: first swapped across the diagonal,
// then flipped left to right and top to bottom.
struct Orientation {
  bool transpose = false, flipX = false, flipY = false;

  // This followed by `next`.
  Orientation Then(const Orientation& next) const {
    const bool fx = next.transpose ? flipY : flipX;
    const bool fy = next.transpose ? flipX : flipY;
    return {transpose != next.transpose, fx != next.flipX, fy != next.flipY};
  }
  // The EXIF orientation whose turn to upright is this one.
  int Exif() const {
    static const int codes[8] = {1, 4, 2, 3, 5, 8, 6, 7};  // by transpose, flipX, flipY
    return codes[(transpose ? 4 : 0) | (flipX ? 2 : 0) | (flipY ? 1 : 0)];
  }
};

// The picture as shown: the crop of the stored picture, then turned.
struct Presentation {
  int left = 0, top = 0, width = 0, height = 0;  // in the stored picture
  Orientation turn;
};

// Applies the item's rotations, mirrorings and crops, in the order its
// properties list them.
void ApplyTransforms(const Container& c, const Item& item, Presentation& shown) {
  for (std::uint16_t index : item.properties) {
    if (index < 1 || index > c.properties.size()) continue;
    const Property& prop = c.properties[index - 1];
    if (prop.type == FourCC("irot") && !prop.body.empty()) {
      static const Orientation turns[4] = {
          {}, {true, false, true}, {false, true, true}, {true, true, false}};
      shown.turn = shown.turn.Then(turns[prop.body[0] & 3]);
    } else if (prop.type == FourCC("imir") && !prop.body.empty()) {
      shown.turn = shown.turn.Then((prop.body[0] & 1) != 0 ? Orientation{false, true, false}
                                                           : Orientation{false, false, true});
    } else if (prop.type == FourCC("clap")) {
      Reader r(prop.body);
      std::uint32_t v[8];
      for (std::uint32_t& x : v) x = r.u32be();
      if (!r.ok() || v[1] == 0 || v[3] == 0 || v[5] == 0 || v[7] == 0) continue;
      // The crop in the picture as shown so far.
      const bool swap = shown.turn.transpose;
      const int w = swap ? shown.height : shown.width;
      const int h = swap ? shown.width : shown.height;
      const double cw = static_cast<double>(v[0]) / v[1];
      const double ch = static_cast<double>(v[2]) / v[3];
      const double ox = static_cast<double>(static_cast<std::int32_t>(v[4])) / v[5];
      const double oy = static_cast<double>(static_cast<std::int32_t>(v[6])) / v[7];
      const int width = static_cast<int>(std::lround(cw));
      const int height = static_cast<int>(std::lround(ch));
      const int left = static_cast<int>(std::floor(ox + (w - 1) / 2.0 - (cw - 1) / 2.0));
      const int top = static_cast<int>(std::lround(oy + (h - 1) / 2.0 - (ch - 1) / 2.0));
      if (width <= 0 || height <= 0 || left < 0 || top < 0 || left + width > w ||
          top + height > h) {
        continue;
      }
      // Back to the stored picture: undo the flips, then the swap.
      int x0 = shown.turn.flipX ? w - left - width : left;
      int y0 = shown.turn.flipY ? h - top - height : top;
      int sw = width, sh = height;
      if (swap) {
        std::swap(x0, y0);
        std::swap(sw, sh);
      }
      shown.left += x0;
      shown.top += y0;
      shown.width = sw;
      shown.height = sh;
    }
  }
}

// ---- Where the rows go ----

// The decoded rows, cropped to what is shown, into the picture itself or
// into the thumbnail's cells.
class Sink {
 public:
  bool Start(const Presentation& shown, int reducedWidth, int reducedHeight) {
    shown_ = shown;
    reduce_ = reducedWidth > 0;
    if (reduce_) return cells_.Start(shown.width, shown.height, reducedWidth, reducedHeight);
    return whole_.Allocate(shown.width, shown.height, 3, 255);
  }
  // `count` RGB pixels of row y of the stored picture, from column x.
  void Put(int y, int x, int count, const std::uint8_t* rgb) {
    y -= shown_.top;
    if (y < 0 || y >= shown_.height) return;
    int from = std::max(0, shown_.left - x);
    int to = std::min(count, shown_.left + shown_.width - x);
    if (from >= to) return;
    const int cx = x + from - shown_.left;
    if (reduce_) {
      cells_.Add(y, cx, 1, to - from, rgb + from * 3);
    } else {
      std::copy(rgb + from * 3, rgb + to * 3, whole_.At(cx, y));
    }
  }
  bool Finish(Image& out) {
    if (reduce_) return cells_.Finish(out);
    out = std::move(whole_);
    return true;
  }

 private:
  Presentation shown_;
  bool reduce_ = false;
  CellReducer cells_;
  Image whole_;
};

std::unique_ptr<Decoder> DecoderFor(const Coded& p) {
  if (p.av1) return std::make_unique<Av1Decoder>();
  return std::make_unique<HevcDecoder>();
}

// A decoder and the tile it holds, kept while the next tile is the same.
struct HeldTile {
  std::uint32_t id = 0;
  std::unique_ptr<Decoder> decoder;
  Planes planes;
  std::vector<std::uint8_t> store;
  // A small tile named again and again is turned into RGB once.
  std::vector<std::uint8_t> rgb;
  std::uint32_t rgbOf = 0, rgbAlphaOf = 0;

  bool Get(const Container& c, const Layout& l, std::uint32_t tile, bool exact) {
    if (decoder && id == tile) return true;
    decoder.reset();
    const Coded* p = nullptr;
    for (const Coded& k : l.coded) {
      if (k.item->id == tile) p = &k;
    }
    std::span<const std::uint8_t> data;
    if (p == nullptr || !ItemData(c, *p->item, store, data)) return false;
    auto made = DecoderFor(*p);
    planes = Planes{};
    // The coded picture may be a little larger than declared (coding
    // blocks), no more.
    const std::uint64_t limit = static_cast<std::uint64_t>(p->width + 64) * (p->height + 64);
    if (!made->Decode(*p, data, limit, exact, planes)) return false;
    decoder = std::move(made);
    id = tile;
    return true;
  }
};

// Decodes the layout's tiles one after another into `sink`, with the
// alpha layout's tiles beside them when it has the same grid.
bool DecodeTiles(const Container& c, const Layout& colour, const Layout* alpha, bool premultiplied,
                 const ColourCoding& coding, bool exact, Sink& sink) {
  HeldTile tile, alphaTile;
  const std::size_t rowBytes = static_cast<std::size_t>(colour.tileWidth) * 3;
  const bool keepRgb = colour.tiles.size() > colour.coded.size() &&
                       rowBytes * static_cast<std::size_t>(colour.tileHeight) <= (8u << 20);
  std::vector<std::uint8_t> row(rowBytes);
  std::vector<std::uint8_t> a(static_cast<std::size_t>(colour.tileWidth));
  for (int r = 0; r < colour.rows; ++r) {
    for (int col = 0; col < colour.columns; ++col) {
      const std::size_t i = static_cast<std::size_t>(r) * colour.columns + col;
      const std::uint32_t alphaId = alpha != nullptr ? alpha->tiles[i] : 0;
      const bool kept = keepRgb && !tile.rgb.empty() && tile.rgbOf == colour.tiles[i] &&
                        tile.rgbAlphaOf == alphaId;
      if (!kept) {
        if (!tile.Get(c, colour, colour.tiles[i], exact)) return false;
        if (alpha != nullptr && !alphaTile.Get(c, *alpha, alphaId, exact)) return false;
      }
      // A coded picture much smaller than its boxes say is damaged (a few
      // pixels short is a writer's rounding; they stay white).
      if (tile.planes.width < colour.tileWidth - 64 ||
          tile.planes.height < colour.tileHeight - 64) {
        return false;
      }
      const int x0 = col * colour.tileWidth, y0 = r * colour.tileHeight;
      const int w = std::min({colour.tileWidth, colour.width - x0, tile.planes.width});
      const int h = std::min({colour.tileHeight, colour.height - y0, tile.planes.height});
      if (kept) {
        for (int y = 0; y < h; ++y) sink.Put(y0 + y, x0, w, tile.rgb.data() + rowBytes * y);
        continue;
      }
      if (keepRgb) {
        tile.rgb.assign(rowBytes * static_cast<std::size_t>(h), 0);
        tile.rgbOf = colour.tiles[i];
        tile.rgbAlphaOf = alphaId;
      }
      const RowConverter convert(tile.planes, coding);
      const RowConverter convertAlpha(alphaTile.planes, {});
      for (int y = 0; y < h; ++y) {
        std::uint8_t* rgb = keepRgb ? tile.rgb.data() + rowBytes * y : row.data();
        convert.Row(y, 0, w, rgb);
        if (alpha != nullptr) {
          // Sampled at the colour's positions, whatever the alpha's size.
          const Planes& ap = alphaTile.planes;
          const int ay = static_cast<int>(static_cast<std::int64_t>(y) * ap.height / h);
          for (int x = 0; x < w; ++x) {
            convertAlpha.Alpha(ay, static_cast<int>(static_cast<std::int64_t>(x) * ap.width / w), 1,
                               &a[x]);
          }
          for (int x = 0; x < w; ++x) {
            const unsigned av = a[x];
            for (int k = 0; k < 3; ++k) {
              std::uint8_t& v = rgb[x * 3 + k];
              const unsigned white = 255 * (255 - av);
              v = static_cast<std::uint8_t>(premultiplied ? std::min(255u, v + (255 - av))
                                                          : (v * av + white + 127) / 255);
            }
          }
        }
        sink.Put(y0 + y, x0, w, rgb);
      }
    }
  }
  return true;
}

bool IsAlpha(const Container& c, const Item& item) {
  const Property* aux = c.Get(item, FourCC("auxC"));
  if (aux == nullptr || aux->body.size() < 5) return false;
  const std::string_view urn(reinterpret_cast<const char*>(aux->body.data() + 4),
                             aux->body.size() - 4);
  const std::string_view name = urn.substr(0, urn.find('\0'));
  return name == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha" ||
         name == "urn:mpeg:hevc:2015:auxid:1";
}

// The alpha item of `id`, or null.
const Item* AlphaOf(const Container& c, std::uint32_t id) {
  for (const Reference& ref : c.references) {
    if (ref.type != FourCC("auxl") || std::find(ref.to.begin(), ref.to.end(), id) == ref.to.end()) {
      continue;
    }
    const Item* item = c.Find(ref.from);
    if (item != nullptr && IsAlpha(c, *item)) return item;
  }
  return nullptr;
}

// Reads the picture item `id` (a coded image, a grid, or a derived image
// naming one) into `out`: reduced into the thumbnail's cells when `src`
// asks for a smaller picture, else whole.
bool ReadPicture(const Container& c, std::uint32_t id, const ColourCoding& coding,
                 const Source& src, Image& out) {
  const Item* item = c.Find(id);
  // A derived image that only turns or crops another: the other's own
  // transformations first, then its.
  std::vector<const Item*> chain;
  while (item != nullptr && item->type == FourCC("iden") && chain.size() < 4) {
    chain.push_back(item);
    const auto* to = c.Targets(FourCC("dimg"), item->id);
    item = to != nullptr && to->size() == 1 ? c.Find(to->front()) : nullptr;
  }
  if (item == nullptr) return Fail(src, why::kNoPicture);
  Layout colour;
  if (!MakeLayout(c, *item, colour)) {
    return Fail(src, colour.unsupported ? why::kHeifUnsupported : why::kDamaged);
  }
  Presentation shown{0, 0, colour.width, colour.height, {}};
  ApplyTransforms(c, *item, shown);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) ApplyTransforms(c, **it, shown);

  Layout alpha;
  const Item* alphaItem = AlphaOf(c, item->id);
  const bool withAlpha = alphaItem != nullptr && MakeLayout(c, *alphaItem, alpha) &&
                         alpha.rows == colour.rows && alpha.columns == colour.columns;
  bool premultiplied = false;
  if (withAlpha) {
    const auto* prem = c.Targets(FourCC("prem"), item->id);
    premultiplied =
        prem != nullptr && std::find(prem->begin(), prem->end(), alphaItem->id) != prem->end();
  }

  // The size it is shown at, and the cells it is reduced into.
  const bool swap = shown.turn.transpose;
  const int shownW = swap ? shown.height : shown.width;
  const int shownH = swap ? shown.width : shown.height;
  int tw = 0, th = 0;
  const int targetW = TargetWidth(src, shownW, shownH);
  const bool reduce = targetW > 0 && ReducedSize(shownW, shownH, targetW, src.keepRatio, tw, th);
  if (swap) std::swap(tw, th);
  const std::uint64_t target = reduce ? static_cast<std::uint64_t>(tw) * th * 40
                                      : static_cast<std::uint64_t>(shown.width) * shown.height * 3;
  const std::uint64_t cost =
      LayoutCost(colour) + (withAlpha ? LayoutCost(alpha) : 0) + target + src.data.size();
  if (cost > MemoryBudget(src.data.size())) {
    return Fail(src, why::kOverBudget, shownW, shownH, MemoryBudget(src.data.size()) >> 20);
  }
  if (!reduce && !SizeOk(src, shownW, shownH, 3)) return false;
  Sink sink;
  if (!sink.Start(shown, reduce ? tw : 0, th)) return Fail(src, why::kOutOfMemory);
  if (!DecodeTiles(c, colour, withAlpha ? &alpha : nullptr, premultiplied, coding, !reduce, sink)) {
    return Fail(src, why::kDamagedCompressed);
  }
  Image img;
  if (!sink.Finish(img) || !MakeUpright(img, shown.turn.Exif())) return false;
  if (reduce) {
    img.fullWidth = shownW;
    img.fullHeight = shownH;
  }
  out = std::move(img);
  return true;
}

}  // namespace

bool ReadHeif(const Source& src, Image& out) {
  try {
    InitOnce();
    const std::unique_ptr<heif_context, ContextFree> ctx(heif_context_alloc());
    if (!ctx) return Fail(src, why::kOutOfMemory);
    // libheif checks each stored image (the primary, its alpha, its tiles)
    // against this side length: none may hold more than kMaxPixels.
    heif_context_set_maximum_image_size_limit(ctx.get(), MaxSide());
    const heif_error read = heif_context_read_from_memory_without_copy(ctx.get(), src.data.data(),
                                                                       src.data.size(), nullptr);
    if (read.code != heif_error_Ok) return FailWithMessage(src, read.message);
    heif_image_handle* p = nullptr;
    const heif_error primaryFound = heif_context_get_primary_image_handle(ctx.get(), &p);
    if (primaryFound.code != heif_error_Ok) return FailWithMessage(src, primaryFound.message);
    const Handle primary(p);
    const int w = heif_image_handle_get_width(p);
    const int h = heif_image_handle_get_height(p);
    if (!SizeOk(src, w, h, 0)) return false;
    Container boxes;
    if (!ParseContainer(src.data, boxes) || boxes.Find(boxes.primary) == nullptr) {
      return Fail(src, why::kDamaged);
    }

    Image img;
    std::uint32_t thumbId = 0;
    const Handle thumb = CoveringThumbnail(p, src, w, h, thumbId);
    // A thumbnail that cannot be read leaves no reason: the primary is read.
    Reason thumbFailure;
    Source whole = src;
    whole.reduceToWidth = 0;
    whole.reduceToFit = 0;
    whole.reason = &thumbFailure;
    const bool fromThumb =
        thumb && ReadPicture(boxes, thumbId, StoredCoding(thumb.get()), whole, img);
    if (!fromThumb) {
      if (!ReadPicture(boxes, boxes.primary, StoredCoding(p), src, img)) {
        return false;
      }
    } else {
      img.fullWidth = w;
      img.fullHeight = h;
    }
    // A thumbnail's own colour description wins; else the primary's holds.
    const bool thumbColour = fromThumb && heif_image_handle_get_color_profile_type(thumb.get()) !=
                                              heif_color_profile_type_not_present;
    TakeColour(thumbColour ? thumb.get() : p, img);
    out = std::move(img);
    return true;
  } catch (const std::bad_alloc&) {
    return Fail(src, why::kOutOfMemory);
  } catch (...) {
    return Fail(src, why::kDamaged);
  }
}

}  // namespace formats
