// WebP through libwebp: still pictures (lossy or lossless, with or without
// alpha) decoded reduced when the thumbnail allows it, animations by their
// first frame; the ICC profile and the EXIF orientation are honoured.
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

#include "generation/formats/colour.h"
#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"

namespace formats {
namespace {

struct DemuxDelete {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDelete {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// The payload of the first chunk named `fourcc`, or an empty span.
std::span<const std::uint8_t> Chunk(WebPDemuxer* demux, const char* fourcc) {
  WebPChunkIterator it;
  if (!WebPDemuxGetChunk(demux, fourcc, 1, &it)) return {};
  const std::span<const std::uint8_t> body(it.chunk.bytes, it.chunk.size);
  WebPDemuxReleaseChunkIterator(&it);
  return body;
}

// A still picture, divided by `factor` (rounding up) through libwebp's own
// scaler.
bool DecodeStill(const WebPData& data, bool alpha, int w, int h, int factor, Image& out) {
  const int sw = (w + factor - 1) / factor;
  const int sh = (h + factor - 1) / factor;
  if (!out.Allocate(sw, sh, alpha ? 4 : 3)) return false;
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  if (factor > 1) {
    config.options.use_scaling = 1;
    config.options.scaled_width = sw;
    config.options.scaled_height = sh;
    out.fullWidth = w;
    out.fullHeight = h;
  }
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(out.Stride());
  config.output.u.RGBA.size = out.pixels.size();
  const bool ok = WebPDecode(data.bytes, data.size, &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  return ok;
}

// The first frame of an animation, composed on its canvas (transparent where
// the frame does not cover it).
bool DecodeFirstFrame(const WebPData& data, Image& out) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return false;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const std::unique_ptr<WebPAnimDecoder, AnimDelete> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) return false;
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return false;
  const int w = static_cast<int>(info.canvas_width);
  const int h = static_cast<int>(info.canvas_height);
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!out.Allocate(w, h, 4) || !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
    return false;
  }
  std::copy(canvas, canvas + out.pixels.size(), out.pixels.begin());
  return true;
}

}  // namespace

bool ReadWebp(const Source& src, Image& out) {
  try {
    const WebPData data{src.data.data(), src.data.size()};
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.bytes, data.size, &features) != VP8_STATUS_OK) return false;
    const std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
    if (!demux) return false;
    const int w = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
    const int h = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
    if (!DimensionsOk(w, h)) return false;
    const auto exif = Chunk(demux.get(), "EXIF");
    const int orientation = exif.empty() ? 1 : ExifBlockOrientation(exif);
    const bool swap = orientation >= 5;

    Image img;
    if (features.has_animation) {
      if (!DecodeFirstFrame(data, img)) return false;
    } else {
      const int factor = ReductionFactor(src, swap ? h : w, swap ? w : h);
      if (!DecodeStill(data, features.has_alpha != 0, w, h, factor, img)) return false;
    }
    AttachProfile(img, Chunk(demux.get(), "ICCP"), false);
    if (!MakeUpright(img, orientation)) return false;
    out = std::move(img);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace formats
