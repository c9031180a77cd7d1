// HEIC and AVIF through libheif: the primary image with its rotation and
// mirroring applied, or its stored thumbnail when that covers the thumbnail
// we make; 10- and 12-bit pictures come out at 8 bits. Colour is an ICC
// profile or an nclx description, turned into a profile here.
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "generation/formats/colour.h"
#include "generation/formats/formats.h"

namespace formats {
namespace {

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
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

// Loads libheif's decoders once for the program.
void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { heif_init(nullptr); });
}

// A stored thumbnail of the primary image that covers what `src` asks for,
// in the same proportions; null when there is none.
Handle CoveringThumbnail(heif_image_handle* primary, const Source& src, int w, int h) {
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
    if (sameShape && tw >= needW && th >= needH) return thumb;
  }
  return nullptr;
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
      // libheif may hand out the description even when it reports an error
      // about it (unknown primaries): free it either way.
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

// Decodes `handle` as 8-bit RGB or RGBA into `out`.
bool Decode(heif_image_handle* handle, Image& out) {
  const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
  const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) return false;
  options->convert_hdr_to_8bit = 1;
  heif_image* raw = nullptr;
  if (heif_decode_image(handle, &raw, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                        options.get())
          .code != heif_error_Ok) {
    return false;
  }
  const std::unique_ptr<heif_image, ImageRelease> image(raw);
  const int w = heif_image_get_width(raw, heif_channel_interleaved);
  const int h = heif_image_get_height(raw, heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(raw, heif_channel_interleaved, &stride);
  const int channels = alpha ? 4 : 3;
  if (plane == nullptr || heif_image_get_bits_per_pixel_range(raw, heif_channel_interleaved) != 8 ||
      !out.Allocate(w, h, channels) || stride < w * channels) {
    return false;
  }
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = plane + static_cast<std::size_t>(stride) * y;
    std::copy(row, row + out.Stride(), out.Row(y));
  }
  if (alpha && heif_image_is_premultiplied_alpha(raw)) {
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
      const unsigned a = out.pixels[i + 3];
      for (int c = 0; c < 3 && a != 0; ++c) {
        out.pixels[i + c] =
            static_cast<std::uint8_t>(std::min(255u, (out.pixels[i + c] * 255u + a / 2) / a));
      }
    }
  }
  return true;
}

}  // namespace

bool ReadHeif(const Source& src, Image& out) {
  try {
    InitOnce();
    const std::unique_ptr<heif_context, ContextFree> ctx(heif_context_alloc());
    if (!ctx) return false;
    // Decode on the calling worker; the run has its own threads.
    heif_context_set_max_decoding_threads(ctx.get(), 0);
    // libheif checks each stored image (the primary, its alpha, its tiles)
    // against this side length: none may hold more than kMaxPixels.
    heif_context_set_maximum_image_size_limit(ctx.get(), MaxSide());
    if (heif_context_read_from_memory_without_copy(ctx.get(), src.data.data(), src.data.size(),
                                                   nullptr)
            .code != heif_error_Ok) {
      return false;
    }
    heif_image_handle* p = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &p).code != heif_error_Ok) return false;
    const Handle primary(p);
    const int w = heif_image_handle_get_width(p);
    const int h = heif_image_handle_get_height(p);
    if (!DimensionsOk(w, h)) return false;

    Image img;
    const Handle thumb = CoveringThumbnail(p, src, w, h);
    const bool fromThumb = thumb && Decode(thumb.get(), img);
    if (!fromThumb && !Decode(p, img)) return false;
    if (fromThumb) {
      img.fullWidth = w;
      img.fullHeight = h;
    }
    // A thumbnail's own colour description wins; else the primary's holds.
    const bool thumbColour = fromThumb && heif_image_handle_get_color_profile_type(thumb.get()) !=
                                              heif_color_profile_type_not_present;
    TakeColour(thumbColour ? thumb.get() : p, img);
    out = std::move(img);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace formats
