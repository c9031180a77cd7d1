// Videos (MP4, QuickTime, 3GP, Matroska, WebM, AVI) through FFmpeg's
// libraries: the container is read through our own input (no file name, no
// protocol, no other file opened), one video stream is decoded on the
// reader's thread, and the poster is the first frame at about a tenth of the
// video that is not almost uniformly black or white.
#include "generation/formats/video.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "generation/formats/formats.h"
#include "generation/formats/resample.h"

namespace formats {
namespace {

// The containers read, by their demuxers' names (QuickTime and MP4 with 3GP;
// Matroska with WebM; AVI). Files of any other container are refused.
constexpr const char* kContainers = "mov,matroska,avi";

// The video codecs decoded: what phones, cameras and the web record.
constexpr AVCodecID kCodecs[] = {
    AV_CODEC_ID_H264,       AV_CODEC_ID_HEVC,       AV_CODEC_ID_MPEG4,     AV_CODEC_ID_H263,
    AV_CODEC_ID_VP8,        AV_CODEC_ID_VP9,        AV_CODEC_ID_AV1,       AV_CODEC_ID_MJPEG,
    AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_DVVIDEO,
    AV_CODEC_ID_PRORES,
};

// Where the poster is taken: a tenth of the video, at most this far in.
constexpr double kPosterShare = 0.10;
constexpr double kPosterLatest = 10.0;
// Frames looked at before settling for an almost uniform one.
constexpr int kMaxCandidates = 8;
// Once this much processor time is used, a frame already decoded is taken
// rather than decoding on towards the poster's time.
constexpr double kSettleSeconds = 1.5;
// A later candidate this far ahead is reached by seeking, a nearer one by
// decoding on.
constexpr double kSeekAheadSeconds = 3.0;
// The largest single allocation the libraries may make.
constexpr std::size_t kMaxAllocation = std::size_t{256} << 20;
constexpr int kInputBuffer = 64 * 1024;

// FFmpeg's libraries are loaded on the first video, not with the program:
// with the libraries they depend on they take most of the program's start-up,
// and most runs read no video.
// clang-format off
#define GALVORA_FFMPEG_CALLS(X) \
  X(av_buffer_create) \
  X(av_buffer_unref) \
  X(av_dict_get) \
  X(av_display_rotation_get) \
  X(av_frame_alloc) \
  X(av_frame_free) \
  X(av_frame_move_ref) \
  X(av_frame_unref) \
  X(av_free) \
  X(av_freep) \
  X(av_log_set_level) \
  X(av_malloc) \
  X(av_match_list) \
  X(av_max_alloc) \
  X(av_packet_alloc) \
  X(av_packet_free) \
  X(av_packet_unref) \
  X(av_probe_input_buffer2) \
  X(av_read_frame) \
  X(av_strdup) \
  X(av_stream_get_side_data) \
  X(av_strerror) \
  X(avcodec_alloc_context3) \
  X(avcodec_default_get_buffer2) \
  X(avcodec_find_decoder) \
  X(avcodec_flush_buffers) \
  X(avcodec_free_context) \
  X(avcodec_get_name) \
  X(avcodec_open2) \
  X(avcodec_parameters_to_context) \
  X(avcodec_receive_frame) \
  X(avcodec_send_packet) \
  X(avformat_alloc_context) \
  X(avformat_close_input) \
  X(avformat_open_input) \
  X(avformat_seek_file) \
  X(avio_alloc_context) \
  X(avio_context_free) \
  X(sws_freeContext) \
  X(sws_getCoefficients) \
  X(sws_getContext) \
  X(sws_isSupportedInput) \
  X(sws_scale) \
  X(sws_setColorspaceDetails)
// clang-format on

// The functions of FFmpeg the video reader calls.
struct FfmpegCalls {
#define GALVORA_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
  GALVORA_FFMPEG_CALLS(GALVORA_FFMPEG_MEMBER)
#undef GALVORA_FFMPEG_MEMBER
};

// The libraries by the major versions of the headers built against.
const char* const kFfmpegLibraries[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

// Loads the libraries and their functions once; an empty text when they
// are there, else why not.
const std::string& LoadFfmpeg(FfmpegCalls& calls) {
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [&calls] {
    std::vector<void*> libraries;
    for (const char* name : kFfmpegLibraries) {
      void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) {
        const char* error = dlerror();
        failure = error != nullptr ? error : name;
        return;
      }
      libraries.push_back(library);
    }
    auto find = [&libraries](const char* symbol) -> void* {
      for (void* library : libraries) {
        if (void* found = dlsym(library, symbol)) return found;
      }
      return nullptr;
    };
#define GALVORA_FFMPEG_FIND(name)                                   \
  calls.name = reinterpret_cast<decltype(calls.name)>(find(#name)); \
  if (calls.name == nullptr && failure.empty()) failure = #name;
    GALVORA_FFMPEG_CALLS(GALVORA_FFMPEG_FIND)
#undef GALVORA_FFMPEG_FIND
  });
  return failure;
}

FfmpegCalls& Ff() {
  static FfmpegCalls calls;
  return calls;
}

// Loads the libraries on the first video and sets them up; false when they
// cannot be loaded (`why` then says why).
bool SetUpLibraries(std::string* why = nullptr) {
  const std::string& failure = LoadFfmpeg(Ff());
  if (!failure.empty()) {
    if (why != nullptr) *why = failure;
    return false;
  }
  static std::once_flag once;
  std::call_once(once, [] {
    // The libraries' own messages would reach standard error: a failure is
    // reported through the reason instead.
    Ff().av_log_set_level(AV_LOG_QUIET);
    Ff().av_max_alloc(kMaxAllocation);
  });
  return true;
}

std::string AvError(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Ff().av_strerror(err, text, sizeof text);
  return text;
}

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The time a video may take: processor time of this thread (the decoders
// run on it alone), and ten times as much on the clock for a stalled disk.
class Budget {
 public:
  explicit Budget(double seconds)
      : seconds_(seconds),
        cpu0_(Seconds(CLOCK_THREAD_CPUTIME_ID)),
        wall0_(Seconds(CLOCK_MONOTONIC)) {}
  double Used() const { return Seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0_; }
  bool Spent() const {
    return Used() > seconds_ || Seconds(CLOCK_MONOTONIC) - wall0_ > 10 * seconds_;
  }

 private:
  double seconds_, cpu0_, wall0_;
};

// The file as the container reader sees it: the open file (read with pread
// when it has a descriptor) or the bytes in memory.
struct Input {
  std::FILE* file = nullptr;
  int fd = -1;
  std::span<const std::uint8_t> data;
  std::int64_t size = 0;
  std::int64_t pos = 0;
  const Budget* budget = nullptr;

  explicit Input(const Source& src) {
    if (src.file != nullptr) {
      file = src.file;
      fd = fileno(file);
      struct stat st {};
      if (fd >= 0 && fstat(fd, &st) == 0) {
        size = st.st_size;
      } else if (fd < 0 && fseeko(file, 0, SEEK_END) == 0) {
        size = ftello(file);
      }
    } else {
      data = src.data;
      size = static_cast<std::int64_t>(data.size());
    }
  }

  // Reads up to n bytes at `offset`; the count read, 0 at the end, -1 on error.
  std::int64_t ReadAt(std::int64_t offset, std::uint8_t* buf, std::int64_t n) const {
    if (offset >= size || n <= 0) return 0;
    n = std::min(n, size - offset);
    if (file != nullptr && fd < 0) {
      if (fseeko(file, offset, SEEK_SET) != 0) return -1;
      return static_cast<std::int64_t>(std::fread(buf, 1, static_cast<std::size_t>(n), file));
    }
    if (fd < 0) {
      std::memcpy(buf, data.data() + offset, static_cast<std::size_t>(n));
      return n;
    }
    const ssize_t got = pread(fd, buf, static_cast<std::size_t>(n), offset);
    return got < 0 ? -1 : got;
  }
};

int ReadInput(void* opaque, std::uint8_t* buf, int n) {
  Input& in = *static_cast<Input*>(opaque);
  if (in.budget != nullptr && in.budget->Spent()) return AVERROR_EXIT;
  const std::int64_t got = in.ReadAt(in.pos, buf, n);
  if (got < 0) return AVERROR(EIO);
  if (got == 0) return AVERROR_EOF;
  in.pos += got;
  return static_cast<int>(got);
}

std::int64_t SeekInput(void* opaque, std::int64_t offset, int whence) {
  Input& in = *static_cast<Input*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return in.size;
  std::int64_t target = -1;
  if (whence == SEEK_SET) target = offset;
  if (whence == SEEK_CUR) target = in.pos + offset;
  if (whence == SEEK_END) target = in.size + offset;
  if (target < 0) return AVERROR(EINVAL);
  in.pos = target;
  return target;
}

int Interrupted(void* budget) { return static_cast<const Budget*>(budget)->Spent() ? 1 : 0; }

// A container never opens another file or address.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// The container, opened through an Input.
struct Container {
  AVFormatContext* fmt = nullptr;
  AVIOContext* io = nullptr;
  Container() = default;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  ~Container() {
    Ff().avformat_close_input(&fmt);
    if (io != nullptr) {
      Ff().av_freep(&io->buffer);
      Ff().avio_context_free(&io);
    }
  }
};

std::int64_t DeclaredLength(const Input& in);

// Opens the container of one of our kinds; false with the reason noted.
bool OpenContainer(const Source& src, Input& in, Budget& budget, Container& c) {
  in.budget = &budget;
  auto* buffer = static_cast<unsigned char*>(Ff().av_malloc(kInputBuffer));
  if (buffer == nullptr) return Fail(src, why::kOutOfMemory);
  c.io = Ff().avio_alloc_context(buffer, kInputBuffer, 0, &in, ReadInput, nullptr, SeekInput);
  if (c.io == nullptr) {
    Ff().av_free(buffer);
    return Fail(src, why::kOutOfMemory);
  }
  const AVInputFormat* kind = nullptr;
  const int probed = Ff().av_probe_input_buffer2(c.io, &kind, "", nullptr, 0, 0);
  if (probed == AVERROR_EXIT) return Fail(src, why::kVideoTooSlow, kVideoDecodeSeconds);
  if (probed < 0 || kind == nullptr) {
    return FailWithMessage(src, AvError(probed < 0 ? probed : AVERROR_INVALIDDATA));
  }
  if (Ff().av_match_list(kind->name, kContainers, ',') <= 0) {
    return Fail(src, why::kVideoContainer, kind->name);
  }
  c.fmt = Ff().avformat_alloc_context();
  if (c.fmt == nullptr) return Fail(src, why::kOutOfMemory);
  c.fmt->pb = c.io;
  c.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  c.fmt->interrupt_callback = {Interrupted, &budget};
  c.fmt->io_open = RefuseOpen;
  c.fmt->format_whitelist = Ff().av_strdup(kContainers);
  c.fmt->protocol_whitelist = Ff().av_strdup("none");
  c.fmt->max_streams = 64;
  const int err = Ff().avformat_open_input(&c.fmt, "", kind, nullptr);
  if (err < 0) {
    // avformat_open_input frees the context it could not open.
    c.fmt = nullptr;
    if (err == AVERROR_EXIT) return Fail(src, why::kVideoTooSlow, kVideoDecodeSeconds);
    // A file cut before its index (an MP4 whose index comes last).
    const std::int64_t declared = DeclaredLength(in);
    if (declared > in.size) return Fail(src, why::kCutShort, in.size, declared);
    return FailWithMessage(src, AvError(err));
  }
  return true;
}

// The video stream shown: the largest one that is not a cover picture; -1
// when there is none.
int VideoStream(const AVFormatContext* fmt) {
  int best = -1;
  std::int64_t bestArea = -1;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* st = fmt->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) continue;
    const std::int64_t area = std::int64_t{st->codecpar->width} * st->codecpar->height;
    if (area > bestArea) {
      best = static_cast<int>(i);
      bestArea = area;
    }
  }
  return best;
}

double DurationSeconds(const AVFormatContext* fmt, const AVStream* st) {
  if (st != nullptr && st->duration > 0 && st->time_base.num > 0) {
    return static_cast<double>(st->duration) * av_q2d(st->time_base);
  }
  if (fmt->duration > 0) return static_cast<double>(fmt->duration) / AV_TIME_BASE;
  return 0;
}

// The stream's rotation and mirroring as an EXIF orientation (1 upright,
// 3 turned half round, 6 and 8 a quarter turn, 2, 4, 5, 7 mirrored).
int Orientation(const AVStream* st) {
  const auto* matrix = reinterpret_cast<const std::int32_t*>(
      Ff().av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (matrix == nullptr) return 1;
  double turn = -std::round(Ff().av_display_rotation_get(matrix));  // clockwise
  if (std::isnan(turn)) return 1;
  turn -= 360 * std::floor(turn / 360 + 0.9 / 360);
  const bool mirrored = static_cast<std::int64_t>(matrix[0]) * matrix[4] -
                            static_cast<std::int64_t>(matrix[1]) * matrix[3] <
                        0;
  if (std::fabs(turn - 90) < 1) return mirrored ? 5 : 6;
  if (std::fabs(turn - 180) < 1) return mirrored ? 4 : 3;
  if (std::fabs(turn - 270) < 1) return mirrored ? 7 : 8;
  if (std::fabs(turn) < 1) return mirrored ? 2 : 1;
  return 1;  // other angles: left as stored
}

// Decoder frame buffers, counted: a frame that would take the decoder past
// its share of the memory promise is refused.
struct Meter {
  std::size_t live = 0;
  std::size_t limit = 0;
  bool over = false;
};

struct MeteredBuffer {
  AVBufferRef* inner;
  Meter* meter;
  std::size_t size;
};

void ReleaseMetered(void* opaque, std::uint8_t*) {
  auto* m = static_cast<MeteredBuffer*>(opaque);
  m->meter->live -= m->size;
  Ff().av_buffer_unref(&m->inner);
  delete m;
}

int GetMeteredBuffer(AVCodecContext* ctx, AVFrame* frame, int flags) {
  Meter& meter = *static_cast<Meter*>(ctx->opaque);
  const int err = Ff().avcodec_default_get_buffer2(ctx, frame, flags);
  if (err < 0) return err;
  std::size_t size = 0;
  for (const AVBufferRef* b : frame->buf) size += b != nullptr ? b->size : 0;
  for (int i = 0; i < frame->nb_extended_buf; ++i) size += frame->extended_buf[i]->size;
  if (meter.live + size > meter.limit) {
    meter.over = true;
    Ff().av_frame_unref(frame);
    return AVERROR(ENOMEM);
  }
  for (AVBufferRef*& b : frame->buf) {
    if (b == nullptr) continue;
    auto* m = new (std::nothrow) MeteredBuffer{b, &meter, b->size};
    AVBufferRef* outer =
        m == nullptr ? nullptr : Ff().av_buffer_create(b->data, b->size, ReleaseMetered, m, 0);
    if (outer == nullptr) {
      delete m;
      Ff().av_frame_unref(frame);
      return AVERROR(ENOMEM);
    }
    meter.live += m->size;
    b = outer;
  }
  return 0;
}

// The memory the decoder's frames may take for a file of `fileBytes`: the
// budget of the memory promise less what the container reader and the
// poster take (the file itself is read as it goes, never held whole).
std::size_t FrameMemoryLimit(std::int64_t fileBytes) {
  return static_cast<std::size_t>(MemoryBudget(static_cast<std::uint64_t>(fileBytes)) * 3 / 4);
}

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { Ff().avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { Ff().av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { Ff().av_packet_free(&p); }
};
struct ScalerDeleter {
  void operator()(SwsContext* s) const { Ff().sws_freeContext(s); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// How a decoded frame becomes the poster.
struct Geometry {
  int fullW = 0, fullH = 0;  // the displayed size, before turning upright
  int orientation = 1;
  int targetWidth = 0;  // of the upright poster, 0 for the displayed size
  int squareSide = 0;   // a square thumbnail's side: the poster is at least as high

  // From the coded size and the pixels' aspect ratio (pixels that are not
  // square, as DV and some phones' 3GP have, are shown stretched).
  void Measure(const Source& src, int w, int h, AVRational sar) {
    fullW = w;
    fullH = h;
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den) {
      const double stretched = w * av_q2d(sar);
      if (stretched >= w / 4.0 && stretched <= w * 4.0) {
        fullW = std::max(1, static_cast<int>(std::lround(stretched)));
      }
    }
    const bool swap = orientation >= 5;
    targetWidth = TargetWidth(src, swap ? fullH : fullW, swap ? fullW : fullH);
    squareSide = src.keepRatio ? 0 : src.reduceToWidth;
  }
};

// The size the poster is made at, before it is turned upright: the displayed
// size, or less when the thumbnail (and preview) asked for is smaller.
void PosterSize(const Geometry& g, int& w, int& h) {
  const bool swap = g.orientation >= 5;
  const int uw = swap ? g.fullH : g.fullW;
  const int uh = swap ? g.fullW : g.fullH;
  int tw = uw, th = uh;
  int rw = 0, rh = 0;
  if (ReducedSize(uw, uh, g.targetWidth, true, rw, rh)) {
    tw = rw;
    // Enough height for the scaler's own rounding, and for a square
    // thumbnail of a wide video.
    th = std::min(uh,
                  std::max(static_cast<int>((std::int64_t{rw} * uh + uw - 1) / uw), g.squareSide));
  }
  w = swap ? th : tw;
  h = swap ? tw : th;
}

// sRGB from the wide-gamut or high-dynamic-range samples of BT.2020 video
// (HLG and PQ, as phones record): to linear light, to the sRGB primaries,
// highlights rolled off, back to sRGB.
class WideToSrgb {
 public:
  WideToSrgb(AVColorTransferCharacteristic trc, AVColorPrimaries primaries)
      : hlg_(trc == AVCOL_TRC_ARIB_STD_B67), wide_(primaries == AVCOL_PRI_BT2020) {
    for (int i = 0; i < kIn; ++i) {
      const double v = static_cast<double>(i) / (kIn - 1);
      double linear;
      if (trc == AVCOL_TRC_SMPTE2084) {
        const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625,
                     c3 = 18.6875;
        const double p = std::pow(v, 1 / m2);
        linear = std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) * 10000 / kWhiteNits;
      } else if (hlg_) {
        const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
        linear = v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;  // scene light
      } else {
        linear = std::pow(v, 2.4);
      }
      in_[i] = static_cast<float>(linear);
    }
    for (int i = 0; i < kOut; ++i) {
      const double l = static_cast<double>(i) / (kOut - 1);
      const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
      out_[i] = static_cast<std::uint8_t>(std::lround(std::clamp(s, 0.0, 1.0) * 255));
    }
  }

  void Convert(const std::uint16_t* rgb, std::size_t count, std::uint8_t* out) const {
    for (std::size_t i = 0; i < count; ++i, rgb += 3, out += 3) {
      float r = in_[rgb[0] >> 4], g = in_[rgb[1] >> 4], b = in_[rgb[2] >> 4];
      if (hlg_) {
        // The display's own light: a 1000 cd/m² display, gamma 1.2.
        const float ys = 0.2627f * r + 0.6780f * g + 0.0593f * b;
        const float k = ys > 0 ? 1000.0f * std::pow(ys, 0.2f) / kWhiteNits : 0.0f;
        r *= k;
        g *= k;
        b *= k;
      }
      if (wide_) {
        const float r2 = 1.6605f * r - 0.5876f * g - 0.0728f * b;
        const float g2 = -0.1246f * r + 1.1329f * g - 0.0083f * b;
        const float b2 = -0.0182f * r - 0.1006f * g + 1.1187f * b;
        r = r2;
        g = g2;
        b = b2;
      }
      const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
      if (y > kKnee) {
        const float rolled = kKnee + (1 - kKnee) * (1 - std::exp(-(y - kKnee) / (1 - kKnee)));
        const float k = rolled / y;
        r *= k;
        g *= k;
        b *= k;
      }
      out[0] = Encode(r);
      out[1] = Encode(g);
      out[2] = Encode(b);
    }
  }

 private:
  static constexpr int kIn = 4096, kOut = 16384;
  static constexpr float kWhiteNits = 203.0f;  // the reference white of HDR video
  static constexpr float kKnee = 0.75f;
  std::uint8_t Encode(float l) const {
    const int i = static_cast<int>(std::clamp(l, 0.0f, 1.0f) * (kOut - 1) + 0.5f);
    return out_[i];
  }
  bool hlg_, wide_;
  std::array<float, kIn> in_{};
  std::array<std::uint8_t, kOut> out_{};
};

int ScalerColourSpace(AVColorSpace space, int height) {
  switch (space) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    default:
      // Untagged: what players assume, by the picture's height.
      return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

bool FullRange(const AVFrame* f) {
  switch (f->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
      return true;
    default:
      return f->color_range == AVCOL_RANGE_JPEG;
  }
}

// The frame as an sRGB picture of the poster's size, turned upright.
bool PosterImage(const AVFrame* f, const Source& src, Geometry g, Image& out) {
  if (g.fullW <= 0) g.Measure(src, f->width, f->height, f->sample_aspect_ratio);
  int w = 0, h = 0;
  PosterSize(g, w, h);
  const auto format = static_cast<AVPixelFormat>(f->format);
  if (f->width <= 0 || f->height <= 0 || !Ff().sws_isSupportedInput(format)) return false;
  const bool hdr = f->color_trc == AVCOL_TRC_SMPTE2084 || f->color_trc == AVCOL_TRC_ARIB_STD_B67 ||
                   f->color_primaries == AVCOL_PRI_BT2020;
  std::unique_ptr<SwsContext, ScalerDeleter> scaler(Ff().sws_getContext(
      f->width, f->height, format, w, h, hdr ? AV_PIX_FMT_RGB48 : AV_PIX_FMT_RGB24,
      SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
  if (!scaler) return false;
  Ff().sws_setColorspaceDetails(
      scaler.get(), Ff().sws_getCoefficients(ScalerColourSpace(f->colorspace, f->height)),
      FullRange(f) ? 1 : 0, Ff().sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  Image img;
  if (!img.Allocate(w, h, 3)) return false;
  if (hdr) {
    std::vector<std::uint16_t> wide(static_cast<std::size_t>(w) * h * 3);
    std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(wide.data())};
    int stride[4] = {w * 6};
    if (Ff().sws_scale(scaler.get(), f->data, f->linesize, 0, f->height, dst, stride) != h)
      return false;
    WideToSrgb(f->color_trc, f->color_primaries)
        .Convert(wide.data(), static_cast<std::size_t>(w) * h, img.pixels.data());
  } else {
    std::uint8_t* dst[4] = {img.pixels.data()};
    int stride[4] = {w * 3};
    if (Ff().sws_scale(scaler.get(), f->data, f->linesize, 0, f->height, dst, stride) != h)
      return false;
  }
  if (w != g.fullW || h != g.fullH) {
    img.fullWidth = g.fullW;
    img.fullHeight = g.fullH;
  }
  if (!MakeUpright(img, g.orientation)) return false;
  out = std::move(img);
  return true;
}

// True when nearly all of the picture is black, or nearly all white: a fade,
// a lens cap, a title card.
bool AlmostUniform(const Image& img) {
  const std::size_t n = static_cast<std::size_t>(img.width) * img.height;
  if (n == 0) return true;
  const std::size_t step = std::max<std::size_t>(1, n / 65536);
  std::size_t seen = 0, dark = 0, light = 0;
  for (std::size_t i = 0; i < n; i += step, ++seen) {
    const std::uint8_t* p = img.pixels.data() + i * 3;
    const int y = (54 * p[0] + 183 * p[1] + 19 * p[2]) >> 8;
    dark += y <= 24;
    light += y >= 235;
  }
  return dark * 50 >= seen * 49 || light * 50 >= seen * 49;
}

// The length the file's outer structure declares: the top-level boxes of
// MP4 and QuickTime, the RIFF chunks of AVI, the segment of Matroska. 0 when
// it does not say.
std::int64_t DeclaredLength(const Input& in) {
  std::uint8_t h[16] = {};
  if (in.ReadAt(0, h, 16) < 16) return 0;
  auto be32 = [](const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  };
  auto le32 = [](const std::uint8_t* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
  };
  if (std::memcmp(h, "RIFF", 4) == 0) {
    std::int64_t pos = 0;
    for (int i = 0; i < 1000 && pos + 8 <= in.size; ++i) {
      if (in.ReadAt(pos, h, 8) < 8 || std::memcmp(h, "RIFF", 4) != 0) return 0;
      pos += 8 + std::int64_t{le32(h + 4)} + (le32(h + 4) & 1);
    }
    return pos;
  }
  if (be32(h) == 0x1A45DFA3) {
    // EBML: the header element, then the segment; sizes are variable-length.
    std::int64_t pos = 4;
    auto vint = [&](std::int64_t& at, bool& unknown) -> std::int64_t {
      std::uint8_t b[8] = {};
      if (in.ReadAt(at, b, 8) < 1 || b[0] == 0) return -1;
      const int len = __builtin_clz(b[0]) - 23;
      std::int64_t v = b[0] & (0xFF >> len);
      bool ones = v == (0xFF >> len);
      for (int k = 1; k < len; ++k) {
        v = v << 8 | b[k];
        ones = ones && b[k] == 0xFF;
      }
      at += len;
      unknown = ones;
      return v;
    };
    bool unknown = false;
    const std::int64_t headerSize = vint(pos, unknown);
    if (headerSize < 0 || unknown) return 0;
    pos += headerSize;
    std::uint8_t id[4] = {};
    if (in.ReadAt(pos, id, 4) < 4 || be32(id) != 0x18538067) return 0;
    pos += 4;
    const std::int64_t segment = vint(pos, unknown);
    return segment < 0 || unknown ? 0 : pos + segment;
  }
  // QuickTime and MP4: boxes of a 32-bit (or 64-bit) size and a printable type.
  std::int64_t pos = 0;
  for (int i = 0; i < 10000 && pos + 8 <= in.size; ++i) {
    if (in.ReadAt(pos, h, 16) < 8) return 0;
    for (int k = 4; k < 8; ++k) {
      if (h[k] < 0x20 || h[k] > 0x7E) return 0;
    }
    std::int64_t size = be32(h);
    if (size == 1) {
      size = static_cast<std::int64_t>(std::uint64_t{be32(h + 8)} << 32 | be32(h + 12));
      if (size < 16) return 0;
    } else if (size == 0) {
      return 0;  // to the end of the file
    } else if (size < 8) {
      return 0;
    }
    pos += size;
  }
  return pos;
}

// Notes why no poster came: a file shorter than it says is cut short;
// otherwise `why`.
template <typename... Values>
bool NoPoster(const Source& src, const Input& in, const Why& why, const Values&... values) {
  const std::int64_t declared = DeclaredLength(in);
  if (declared > in.size) return Fail(src, why::kCutShort, in.size, declared);
  return Fail(src, why, values...);
}

// Looks for the poster from where the container stands; true with `out`
// filled when a frame was found. `restart` says the search began at a seek
// that found nothing to decode before the end.
class PosterSearch {
 public:
  PosterSearch(const Source& src, AVFormatContext* fmt, int stream, AVCodecContext* codec,
               const Geometry& g, const Budget& budget)
      : src_(src),
        fmt_(fmt),
        stream_(stream),
        codec_(codec),
        geometry_(g),
        budget_(budget),
        packet_(Ff().av_packet_alloc()),
        frame_(Ff().av_frame_alloc()),
        latest_(Ff().av_frame_alloc()) {}

  bool Ready() const { return packet_ && frame_ && latest_; }
  bool HaveFrame() const { return haveLatest_; }

  // Decodes on until a frame at or after `target` (in the stream's time
  // base) is not almost uniform, stepping `step` further after each one
  // that is. True with `out` filled; false when no frame came at all.
  bool Run(std::int64_t target, std::int64_t step, Image& out) {
    bool draining = false;
    bool done = false;
    while (!done && !budget_.Spent() && !(haveLatest_ && budget_.Used() > kSettleSeconds)) {
      if (!draining) {
        const int err = Ff().av_read_frame(fmt_, packet_.get());
        if (err < 0) {
          // The end, or damage the container cannot read past.
          Ff().avcodec_send_packet(codec_, nullptr);
          draining = true;
        } else if (packet_->stream_index != stream_) {
          Ff().av_packet_unref(packet_.get());
          continue;
        } else {
          // Frames before the poster's time that nothing refers to are not
          // decoded at all.
          codec_->skip_frame = packet_->pts != AV_NOPTS_VALUE && packet_->pts < target - step
                                   ? AVDISCARD_NONREF
                                   : AVDISCARD_DEFAULT;
          Ff().avcodec_send_packet(codec_, packet_.get());
          Ff().av_packet_unref(packet_.get());
        }
      }
      for (;;) {
        const int err = Ff().avcodec_receive_frame(codec_, frame_.get());
        if (err == AVERROR(EAGAIN)) break;
        if (err < 0) {
          done = draining || err == AVERROR_EOF;
          break;
        }
        const std::int64_t pts = frame_->best_effort_timestamp;
        Ff().av_frame_unref(latest_.get());
        Ff().av_frame_move_ref(latest_.get(), frame_.get());
        haveLatest_ = true;
        if (pts != AV_NOPTS_VALUE && pts < target) continue;
        Image candidate;
        if (!PosterImage(latest_.get(), src_, geometry_, candidate)) continue;
        if (!AlmostUniform(candidate)) {
          out = std::move(candidate);
          return true;
        }
        if (fallback_.width == 0) fallback_ = std::move(candidate);
        if (++candidates_ >= kMaxCandidates) {
          done = true;
          break;
        }
        const std::int64_t from = pts != AV_NOPTS_VALUE ? pts : target;
        target = from + step;
        const AVRational tb = fmt_->streams[stream_]->time_base;
        if (step * av_q2d(tb) > kSeekAheadSeconds &&
            Ff().avformat_seek_file(fmt_, stream_, from + 1, target, target, 0) >= 0) {
          Ff().avcodec_flush_buffers(codec_);
          break;
        }
      }
      if (draining && !done) {
        // Every frame the decoder held is out.
        done = true;
      }
    }
    return Settle(out);
  }

 private:
  // The search stopped short: the latest frame decoded when it shows
  // something, else the first almost uniform candidate.
  bool Settle(Image& out) {
    if (!haveLatest_) return false;
    Image latest;
    if (PosterImage(latest_.get(), src_, geometry_, latest) &&
        (!AlmostUniform(latest) || fallback_.width == 0)) {
      out = std::move(latest);
      return true;
    }
    if (fallback_.width == 0) return false;
    out = std::move(fallback_);
    return true;
  }

  const Source& src_;
  AVFormatContext* fmt_;
  int stream_;
  AVCodecContext* codec_;
  const Geometry& geometry_;
  const Budget& budget_;
  PacketPtr packet_;
  FramePtr frame_, latest_;
  bool haveLatest_ = false;
  int candidates_ = 0;
  Image fallback_;
};

bool Allowed(AVCodecID id) {
  return std::find(std::begin(kCodecs), std::end(kCodecs), id) != std::end(kCodecs);
}

}  // namespace

bool IsVideo(const Format& format) { return format.read == ReadVideo; }

bool ReadVideo(const Source& src, Image& out) {
  if (std::string failure; !SetUpLibraries(&failure)) {
    return Fail(src, why::kVideoLibraries, failure);
  }
  Input in(src);
  Budget budget(kVideoDecodeSeconds);
  Meter meter;
  meter.limit = FrameMemoryLimit(in.size);
  Container c;
  if (!OpenContainer(src, in, budget, c)) return false;
  const int index = VideoStream(c.fmt);
  if (index < 0) return NoPoster(src, in, why::kNoVideoStream);
  AVStream* st = c.fmt->streams[index];
  for (unsigned i = 0; i < c.fmt->nb_streams; ++i) {
    if (static_cast<int>(i) != index) c.fmt->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVCodecParameters* par = st->codecpar;
  const AVCodec* decoder =
      Allowed(par->codec_id) ? Ff().avcodec_find_decoder(par->codec_id) : nullptr;
  if (decoder == nullptr) return Fail(src, why::kVideoCodec, Ff().avcodec_get_name(par->codec_id));
  // A container that does not give the size (H.263 in 3GP) leaves it to the
  // first frame, and the decoder to its limits.
  const bool sized = par->width > 0 || par->height > 0;
  if (sized && !SizeOk(src, par->width, par->height, 0)) return false;
  // Two frames of the smallest kind must fit.
  if (static_cast<std::uint64_t>(par->width) * static_cast<std::uint64_t>(par->height) * 3 >
      meter.limit) {
    return Fail(src, why::kVideoTooLarge, meter.limit >> 20);
  }

  Geometry g;
  g.orientation = Orientation(st);
  const bool swap = g.orientation >= 5;
  if (sized) {
    g.Measure(src, par->width, par->height,
              st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : par->sample_aspect_ratio);
  }

  CodecPtr codec(Ff().avcodec_alloc_context3(decoder));
  if (!codec || Ff().avcodec_parameters_to_context(codec.get(), par) < 0) {
    return Fail(src, why::kOutOfMemory);
  }
  codec->thread_count = 1;
  codec->pkt_timebase = st->time_base;
  codec->max_pixels =
      static_cast<std::int64_t>(std::min<std::uint64_t>(kMaxPixels, meter.limit / 3));
  codec->opaque = &meter;
  codec->get_buffer2 = GetMeteredBuffer;
  // Decoders that can decode at 1/2, 1/4 or 1/8 do so when the poster is
  // smaller still.
  const int codedW = std::min(g.fullW, par->width);
  const int factor =
      sized ? ReductionFactor(src, swap ? g.fullH : codedW, swap ? codedW : g.fullH) : 1;
  int lowres = factor >= 8 ? 3 : factor >= 4 ? 2 : factor >= 2 ? 1 : 0;
  codec->lowres = std::min<int>(lowres, decoder->max_lowres);
  if (const int err = Ff().avcodec_open2(codec.get(), decoder, nullptr); err < 0) {
    return FailWithMessage(src, AvError(err));
  }

  const double duration = DurationSeconds(c.fmt, st);
  // A stream of unknown length (recorded live): a second in, past the
  // first frames that are often still dark.
  const double offset = duration > 0 ? std::min(duration * kPosterShare, kPosterLatest) : 1.0;
  const double stepSeconds = duration > 0 ? std::clamp(duration * 0.05, 0.5, 5.0) : 1.0;
  const double perTick = av_q2d(st->time_base);
  if (perTick <= 0) return Fail(src, why::kDamaged);
  const std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  const std::int64_t target = start + std::llround(offset / perTick);
  const std::int64_t step = std::max<std::int64_t>(1, std::llround(stepSeconds / perTick));
  bool seeked = false;
  if (offset > 0) {
    seeked = Ff().avformat_seek_file(c.fmt, index, INT64_MIN, target, target, 0) >= 0;
  }
  PosterSearch search(src, c.fmt, index, codec.get(), g, budget);
  if (!search.Ready()) return Fail(src, why::kOutOfMemory);
  if (search.Run(target, step, out)) return true;
  // Nothing after the seek (a file cut short of where its index points):
  // from the start.
  if (seeked && !search.HaveFrame() && !budget.Spent() &&
      Ff().avformat_seek_file(c.fmt, index, INT64_MIN, start, start, 0) >= 0) {
    Ff().avcodec_flush_buffers(codec.get());
    if (search.Run(start, step, out)) return true;
  }
  if (meter.over) return Fail(src, why::kVideoTooLarge, meter.limit >> 20);
  if (budget.Spent()) return NoPoster(src, in, why::kVideoTooSlow, kVideoDecodeSeconds);
  return NoPoster(src, in, why::kVideoNoFrame);
}

bool ReadVideoInfoFile(const std::string& path, VideoInfo& info) {
  if (!SetUpLibraries()) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> file(OpenPictureFile(path), std::fclose);
  if (!file) return false;
  Source src;
  src.path = path;
  src.file = file.get();
  Input in(src);
  Budget budget(kVideoDecodeSeconds);
  Container c;
  if (!OpenContainer(src, in, budget, c)) return false;
  const int index = VideoStream(c.fmt);
  const AVStream* st = index >= 0 ? c.fmt->streams[index] : nullptr;
  info.seconds = DurationSeconds(c.fmt, st);

  // Played by browsers as it is: H.264 in MP4 with AAC or MP3 sound, or
  // VP8, VP9 or AV1 in WebM with Opus or Vorbis sound.
  info.mediaType.clear();
  if (st != nullptr) {
    const bool mp4 = Ff().av_match_list(c.fmt->iformat->name, "mov", ',') > 0;
    const bool webm = Ff().av_match_list(c.fmt->iformat->name, "matroska", ',') > 0;
    const AVCodecID v = st->codecpar->codec_id;
    bool sound = true;
    for (unsigned i = 0; i < c.fmt->nb_streams; ++i) {
      const AVCodecParameters* p = c.fmt->streams[i]->codecpar;
      if (p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
      const AVCodecID a = p->codec_id;
      sound = sound && (mp4 ? a == AV_CODEC_ID_AAC || a == AV_CODEC_ID_MP3
                            : a == AV_CODEC_ID_OPUS || a == AV_CODEC_ID_VORBIS);
    }
    if (mp4 && v == AV_CODEC_ID_H264 && sound) info.mediaType = "video/mp4";
    if (webm && (v == AV_CODEC_ID_VP8 || v == AV_CODEC_ID_VP9 || v == AV_CODEC_ID_AV1) && sound) {
      info.mediaType = "video/webm";
    }
  }

  // When it was recorded: the phone's own local time, else the container's
  // universal time shown in this computer's zone.
  info.taken.clear();
  auto tag = [&](const char* key) -> std::string {
    const AVDictionaryEntry* e = Ff().av_dict_get(c.fmt->metadata, key, nullptr, 0);
    if (e == nullptr && st != nullptr) e = Ff().av_dict_get(st->metadata, key, nullptr, 0);
    return e != nullptr && e->value != nullptr ? e->value : "";
  };
  auto wellFormed = [](const std::string& t) {
    if (t.size() < 19) return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
      if (t[i] < '0' || t[i] > '9') return false;
    }
    return t[4] == '-' && t[7] == '-' && (t[10] == 'T' || t[10] == ' ') && t[13] == ':' &&
           t[16] == ':' && t.compare(0, 4, "1971") >= 0;
  };
  const std::string local = tag("com.apple.quicktime.creationdate");
  const std::string universal = tag("creation_time");
  if (wellFormed(local)) {
    info.taken = local.substr(0, 19);
    info.taken[10] = 'T';
  } else if (wellFormed(universal)) {
    std::tm tm{};
    tm.tm_year = std::stoi(universal.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(universal.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(universal.substr(8, 2));
    tm.tm_hour = std::stoi(universal.substr(11, 2));
    tm.tm_min = std::stoi(universal.substr(14, 2));
    tm.tm_sec = std::stoi(universal.substr(17, 2));
    const time_t t = timegm(&tm);
    std::tm shown{};
    char text[32] = {};
    if (localtime_r(&t, &shown) != nullptr &&
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &shown) == 19) {
      info.taken = text;
    }
  }
  return true;
}

std::string DurationText(double seconds) {
  const long total = seconds > 0 ? std::lround(seconds) : 0;
  const long h = total / 3600, m = total / 60 % 60, s = total % 60;
  char text[32];
  if (h > 0) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", h, m, s);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", m, s);
  }
  return text;
}

void DrawPlayMark(Image& t) {
  if (t.channels != 3 || t.width < 8 || t.height < 8) return;
  const double side = std::min(t.width, t.height);
  const double r = std::min(side * 0.45, std::max(6.0, side * 0.15));
  const double cx = t.width / 2.0, cy = t.height / 2.0;
  // The triangle, pointing right, centred on its own weight.
  const double ax = cx - 0.30 * r, ay = cy - 0.45 * r;
  const double bx = cx - 0.30 * r, by = cy + 0.45 * r;
  const double px = cx + 0.50 * r, py = cy;
  auto inTriangle = [&](double x, double y) {
    const double d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
    const double d2 = (x - px) * (by - py) - (bx - px) * (y - py);
    const double d3 = (x - ax) * (py - ay) - (px - ax) * (y - ay);
    return (d1 <= 0 && d2 <= 0 && d3 <= 0) || (d1 >= 0 && d2 >= 0 && d3 >= 0);
  };
  constexpr int kSub = 4;  // samples per pixel side, for smooth edges
  const int x0 = std::max(0, static_cast<int>(cx - r) - 1);
  const int x1 = std::min(t.width - 1, static_cast<int>(cx + r) + 1);
  const int y0 = std::max(0, static_cast<int>(cy - r) - 1);
  const int y1 = std::min(t.height - 1, static_cast<int>(cy + r) + 1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      int disc = 0, mark = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const double fx = x + (sx + 0.5) / kSub, fy = y + (sy + 0.5) / kSub;
          if ((fx - cx) * (fx - cx) + (fy - cy) * (fy - cy) <= r * r) ++disc;
          if (inTriangle(fx, fy)) ++mark;
        }
      }
      if (disc == 0) continue;
      const double shade = 0.55 * disc / (kSub * kSub);
      const double light = 0.95 * mark / (kSub * kSub);
      std::uint8_t* p = t.At(x, y);
      for (int k = 0; k < 3; ++k) {
        const double dimmed = p[k] * (1 - shade);
        p[k] = static_cast<std::uint8_t>(std::lround(dimmed * (1 - light) + 255 * light));
      }
    }
  }
}

}  // namespace formats
