// WebP through libwebp: still pictures (lossy or lossless, with or without
// alpha) decoded reduced when the thumbnail allows it, animations by their
// first frame alone, scaled to its place in the thumbnail; the ICC profile
// and the EXIF orientation are honoured. What libwebp will hold is checked
// against the memory budget first.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "generation/formats/colour.h"
#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"
#include "generation/formats/resample.h"

namespace formats {
namespace {

struct DemuxDelete {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// The payload of the first chunk named `fourcc`, or an empty span.
std::span<const std::uint8_t> Chunk(WebPDemuxer* demux, const char* fourcc) {
  WebPChunkIterator it;
  if (!WebPDemuxGetChunk(demux, fourcc, 1, &it)) return {};
  const std::span<const std::uint8_t> body(it.chunk.bytes, it.chunk.size);
  WebPDemuxReleaseChunkIterator(&it);
  return body;
}

// What decoding `bitstream` (a still picture or one frame) of w × h costs
// beyond its output: libwebp keeps a lossless picture whole as 32-bit pixels
// whatever it is scaled to, and the alpha plane of a lossy one whole too,
// with as much again, four times, while a compressed alpha plane is decoded.
std::uint64_t DecodeCost(std::span<const std::uint8_t> bitstream, int w, int h) {
  // `bitstream` is a frame as the demuxer gives it: ALPH and VP8 chunks, or VP8L.
  const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(bitstream.data(), bitstream.size(), &f) != VP8_STATUS_OK) return 0;
  if (f.format == 2) return pixels * 4 + static_cast<std::uint64_t>(w) * 64;
  std::uint64_t cost = static_cast<std::uint64_t>(w) * 96;  // a few rows of samples
  // A frame's data starts with its ALPH chunk, when it has one; the chunk's
  // first byte names its compression.
  if (bitstream.size() > 8 && std::memcmp(bitstream.data(), "ALPH", 4) == 0) {
    cost += pixels * ((bitstream[8] & 3) == 1 ? 5 : 1);
  }
  return cost;
}

// Notes why libwebp could not read the picture of `src`, from its status;
// false.
bool StatusFailure(const Source& src, VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return Fail(src, why::kOutOfMemory);
    case VP8_STATUS_BITSTREAM_ERROR:
      return Fail(src, why::kDamagedCompressed);
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return Fail(src, why::kWebpUnsupported);
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return Fail(src, why::kWebpCutShort);
    default:
      return Fail(src, why::kDamaged);
  }
}

// Notes that decoding a w × h picture would pass the memory `budget`; false.
bool OverBudget(const Source& src, int w, int h, std::uint64_t budget) {
  return Fail(src, why::kOverBudget, w, h, budget >> 20);
}

// Decodes `bitstream` scaled to w × h (its own size, or the scaler's) into
// `rgba` with the given stride: RGBA, or RGB when `alpha` is false.
bool DecodeInto(const Source& src, std::span<const std::uint8_t> bitstream, int w, int h,
                bool scale, bool alpha, std::uint8_t* rgba, int stride, std::size_t size) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Fail(src, why::kDamaged);
  // A lossy picture's in-loop filter runs on a second thread beside the
  // decoding: same pixels, less wall time on a core the others leave free.
  config.options.use_threads = 1;
  if (scale) {
    config.options.use_scaling = 1;
    config.options.scaled_width = w;
    config.options.scaled_height = h;
  }
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = rgba;
  config.output.u.RGBA.stride = stride;
  config.output.u.RGBA.size = size;
  const VP8StatusCode status = WebPDecode(bitstream.data(), bitstream.size(), &config);
  WebPFreeDecBuffer(&config.output);
  return status == VP8_STATUS_OK || StatusFailure(src, status);
}

// A still picture, divided by `factor` (rounding up) through libwebp's own
// scaler.
bool DecodeStill(const Source& src, bool alpha, int w, int h, int factor, Image& out) {
  const int sw = (w + factor - 1) / factor;
  const int sh = (h + factor - 1) / factor;
  if (!SizeOk(src, sw, sh, alpha ? 4 : 3) || !out.Allocate(sw, sh, alpha ? 4 : 3)) return false;
  if (factor > 1) {
    out.fullWidth = w;
    out.fullHeight = h;
  }
  return DecodeInto(src, src.data, sw, sh, factor > 1, alpha, out.pixels.data(),
                    static_cast<int>(out.Stride()), out.pixels.size());
}

// The first frame of an animation as it is shown: its rectangle of the
// canvas, the rest transparent, so white. Only the frame is decoded, through
// the scaler straight to its place in a canvas of cw × ch (the thumbnail's
// size, or the canvas's own).
bool DecodeFirstFrame(const Source& src, WebPDemuxer* demux, int canvasW, int canvasH, int cw,
                      int ch, std::uint64_t budget, Image& out) {
  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux, 1, &frame)) return Fail(src, why::kNoPicture);
  const std::span<const std::uint8_t> bits(frame.fragment.bytes, frame.fragment.size);
  const int fx = frame.x_offset, fy = frame.y_offset, fw = frame.width, fh = frame.height;
  WebPDemuxReleaseIterator(&frame);
  // The frame's rectangle in the canvas we make: at least one pixel.
  const auto scaled = [](int v, int from, int to) {
    return static_cast<int>((static_cast<std::int64_t>(v) * to + from / 2) / from);
  };
  const int x0 = std::min(scaled(fx, canvasW, cw), cw - 1);
  const int y0 = std::min(scaled(fy, canvasH, ch), ch - 1);
  const int x1 = std::clamp(scaled(fx + fw, canvasW, cw), x0 + 1, cw);
  const int y1 = std::clamp(scaled(fy + fh, canvasH, ch), y0 + 1, ch);
  const int sw = x1 - x0, sh = y1 - y0;
  const std::uint64_t cost = DecodeCost(bits, fw, fh) + static_cast<std::uint64_t>(sw) * sh * 4 +
                             static_cast<std::uint64_t>(cw) * ch * 3;
  if (cost > budget) return OverBudget(src, fw, fh, budget);
  Image piece;
  if (!SizeOk(src, sw, sh, 4) || !piece.Allocate(sw, sh, 4) || !SizeOk(src, cw, ch, 3) ||
      !out.Allocate(cw, ch, 3, 255)) {
    return false;
  }
  if (!DecodeInto(src, bits, sw, sh, sw != fw || sh != fh, true, piece.pixels.data(),
                  static_cast<int>(piece.Stride()), piece.pixels.size())) {
    return false;
  }
  // Over the transparent canvas, so over white.
  for (int y = 0; y < sh; ++y) CompositeOverWhite(piece.Row(y), sw, out.At(x0, y0 + y));
  if (cw != canvasW || ch != canvasH) {
    out.fullWidth = canvasW;
    out.fullHeight = canvasH;
  }
  return true;
}

}  // namespace

bool ReadWebp(const Source& src, Image& out) {
  try {
    const WebPData data{src.data.data(), src.data.size()};
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(data.bytes, data.size, &features);
    if (status != VP8_STATUS_OK) {
      const bool riff = src.data.size() >= 12 && std::memcmp(src.data.data(), "RIFF", 4) == 0 &&
                        std::memcmp(src.data.data() + 8, "WEBP", 4) == 0;
      return riff ? StatusFailure(src, status) : Fail(src, why::kNoSignature, "WebP");
    }
    const std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
    if (!demux && src.data.size() >= 12) {
      // The RIFF header says how long the file is.
      const std::uint64_t riffEnd =
          std::uint64_t{8} + (src.data[4] | (src.data[5] << 8) | (src.data[6] << 16) |
                              (std::uint64_t{src.data[7]} << 24));
      if (riffEnd > src.data.size()) return Fail(src, why::kCutShort, src.data.size(), riffEnd);
    }
    if (!demux) return Fail(src, why::kDamaged);
    const int w = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
    const int h = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
    if (!SizeOk(src, w, h, 0)) return false;
    const auto exif = Chunk(demux.get(), "EXIF");
    const int orientation = exif.empty() ? 1 : ExifBlockOrientation(exif);
    const bool swap = orientation >= 5;
    // The file's bytes are held while it is decoded.
    const std::uint64_t budget = MemoryBudget(src.data.size()) - src.data.size();

    Image img;
    if (features.has_animation) {
      int tw = w, th = h;
      const int target = TargetWidth(src, swap ? h : w, swap ? w : h);
      if (target > 0 && ReducedSize(swap ? h : w, swap ? w : h, target, src.keepRatio, tw, th)) {
        if (swap) std::swap(tw, th);
      } else {
        tw = w;
        th = h;
      }
      if (!DecodeFirstFrame(src, demux.get(), w, h, tw, th, budget, img)) return false;
    } else {
      const int factor = ReductionFactor(src, swap ? h : w, swap ? w : h);
      const bool alpha = features.has_alpha != 0;
      const std::uint64_t output = static_cast<std::uint64_t>((w + factor - 1) / factor) *
                                   ((h + factor - 1) / factor) * (alpha ? 4 : 3);
      WebPIterator frame;
      if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return Fail(src, why::kNoPicture);
      const std::span<const std::uint8_t> bits(frame.fragment.bytes, frame.fragment.size);
      WebPDemuxReleaseIterator(&frame);
      if (DecodeCost(bits, w, h) + output > budget) return OverBudget(src, w, h, budget);
      if (!DecodeStill(src, alpha, w, h, factor, img)) return false;
    }
    AttachProfile(img, Chunk(demux.get(), "ICCP"), false);
    if (!MakeUpright(img, orientation)) return false;
    out = std::move(img);
    return true;
  } catch (const std::bad_alloc&) {
    return Fail(src, why::kOutOfMemory);
  } catch (...) {
    return Fail(src, why::kDamaged);
  }
}

}  // namespace formats
