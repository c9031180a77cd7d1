// JPEG through libjpeg: the reader (colour spaces, EXIF orientation, reduced
// decode for thumbnails), the header-only size probe and the thumbnail encoder.
#include "generation/formats/jpeg.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "generation/formats/colour.h"
#include "generation/formats/formats.h"
#include "generation/formats/reader.h"
#include "generation/formats/resample.h"

namespace formats {
namespace {

// libjpeg reports errors through error_exit, which must not return: we jump
// back to the setjmp of the decode or encode call. Nothing with a destructor
// lives in the frames the jump crosses.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  // Set when the data ended before the first scan was decoded.
  bool truncatedEarly = false;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  NoteFailure("damaged");
  std::longjmp(err->jump, 1);
}

void SilentOutput(j_common_ptr) {}

// Warnings leave the decode running (a picture with a few damaged blocks is
// still worth a thumbnail) except a file cut off before any pixel arrived.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0 || !cinfo->is_decompressor) return;
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const bool firstScan =
        d->progressive_mode ? d->input_scan_number <= 1 : d->output_scanline == 0;
    if (firstScan) {
      err->truncatedEarly = true;
      NoteFailure("damaged");
    }
  }
}

// Progressive files may hold any number of scans; a crafted one with
// thousands of tiny scans takes minutes. Real files have fewer than 20.
constexpr int kMaxScans = 500;

void ProgressMonitor(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    cinfo->err->msg_code = JERR_BAD_PROGRESSION;
    cinfo->err->error_exit(cinfo);
  }
}

void InstallErrorManager(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = SilentOutput;
  err.pub.emit_message = EmitMessage;
}

// Maps an upright pixel (x, y) of an oriented picture back to the stored
// pixel, for stored size w × h.
struct Orientation {
  int value = 1;
  bool SwapsAxes() const { return value >= 5 && value <= 8; }
};

// Target height exactly as the thumbnail scaler computes it.
long TargetHeight(int w, int h, int targetWidth, bool keepRatio) {
  if (!keepRatio) return targetWidth;
  const double r = static_cast<double>(w) / h;
  return static_cast<long>(static_cast<long double>(targetWidth) / static_cast<long double>(r));
}

// What the decode step hands back: stored-orientation pixels, either the
// whole picture (at libjpeg's scale) or, when `reducer` was started, the
// picture reduced while decoding.
struct Decoded {
  int width = 0;
  int height = 0;
  int fullWidth = 0;  // stored full size
  int fullHeight = 0;
  int orientation = 1;
  std::vector<std::uint8_t>* pixels = nullptr;  // RGB, width × height
  // The embedded ICC profile (APP2 chunks joined) and whether the picture is
  // grey; a CMYK picture with a usable profile is converted through it.
  std::vector<std::uint8_t>* icc = nullptr;
  bool grey = false;
  std::shared_ptr<const ColourTransform> cmykToSrgb;
  RowReducer* reducer = nullptr;
  bool reduced = false;  // rows went to the reducer
};

// libjpeg's own memory for one picture: the coefficients of a progressive
// file (2 bytes per sample) must fit, or the file is refused.
constexpr long kMaxDecoderMemory = 320L << 20;

// At 1/8 a component whose blocks each give one pixel uses only its DC
// coefficient; a component upsampled by the inverse DCT (the chroma of 4:2:0
// files) uses a few AC ones too.
bool DcOnlyOutput(j_decompress_ptr cinfo) {
  for (int c = 0; c < cinfo->num_components; ++c) {
    if (cinfo->comp_info[c].DCT_scaled_size != 1) return false;
  }
  return true;
}

// True when the scan just started is an AC one and every component's DC is
// known closely enough that a decoded RGB sample moves by at most 2 levels.
// Each missing low DC bit of step q moves a component by q/8 of a level
// before rounding; after it, a component that misses any bit may be a whole
// level off, and chroma counts with its largest weight in RGB, 1.772. So a
// colour picture needs its chroma DC complete, a grey one its DC within 2.
bool DcIsEnough(j_decompress_ptr cinfo) {
  if (cinfo->Ss == 0) return false;
  double luma = 0, chroma = 0;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const int missing = cinfo->coef_bits[c][0];
    const JQUANT_TBL* q = cinfo->comp_info[c].quant_table;
    if (missing < 0 || missing > 13 || q == nullptr) return false;
    const double e = q->quantval[0] * ((1 << missing) - 1) / 8.0;
    const double rounded = e == 0 ? 0 : std::floor(e) + 1;
    if (c == 0)
      luma = rounded;
    else
      chroma = std::max(chroma, rounded);
  }
  switch (cinfo->num_components) {
    case 1:
      return luma <= 2;
    case 3:
      return luma + 1.772 * chroma <= 2;
    default:
      return luma == 0 && chroma == 0;
  }
}

void CmykRowToRgb(const JSAMPLE* in, std::uint8_t* out, int width, bool inverted) {
  for (int x = 0; x < width; ++x, in += 4, out += 3) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    // Inverted samples: 255 means no ink.
    out[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    out[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
  }
}

int FindOrientation(j_decompress_ptr cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    const int o = ExifOrientation({m->data, m->data_length});
    if (o != 1) return o;
  }
  return 1;
}

// Joins the APP2 ICC_PROFILE chunks in their order into `icc` (empty when
// there are none or they do not fit together). False only when out of memory.
bool ReadIccProfile(j_decompress_ptr cinfo, std::vector<std::uint8_t>& icc) {
  JOCTET* data = nullptr;
  unsigned int length = 0;
  if (!jpeg_read_icc_profile(cinfo, &data, &length)) return true;
  bool ok = true;
  try {
    icc.assign(data, data + length);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  std::free(data);
  return ok;
}

// Picks the largest libjpeg reduction (1/8, 1/4, 1/2) whose output still
// covers the thumbnail, given the upright full size.
void ChooseScale(j_decompress_ptr cinfo, const Source& src, int uprightW, int uprightH, bool swap) {
  cinfo->scale_num = 1;
  cinfo->scale_denom = 1;
  if (src.reduceToWidth <= 0 || uprightW <= src.reduceToWidth) return;
  const long tw = src.reduceToWidth;
  const long th = TargetHeight(uprightW, uprightH, src.reduceToWidth, src.keepRatio);
  for (unsigned denom : {8u, 4u, 2u}) {
    cinfo->scale_denom = denom;
    jpeg_calc_output_dimensions(cinfo);
    const long w = swap ? cinfo->output_height : cinfo->output_width;
    const long h = swap ? cinfo->output_width : cinfo->output_height;
    if (w >= tw && h >= th) return;
  }
  cinfo->scale_denom = 1;
}

// The libjpeg part: decodes in stored orientation into d.pixels, or into
// d.reducer when the picture will be reduced. Only plain data lives in this
// frame, so the longjmp back here is safe.
bool DecodeStored(const Source& src, Decoded& d) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_progress_mgr progress;
  cinfo.err = nullptr;
  InstallErrorManager(err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  progress.progress_monitor = ProgressMonitor;
  cinfo.progress = &progress;
  if (src.file != nullptr) {
    jpeg_stdio_src(&cinfo, src.file);
  } else {
    jpeg_mem_src(&cinfo, src.data.data(), static_cast<unsigned long>(src.data.size()));
  }
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  if (!ReadIccProfile(&cinfo, *d.icc)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }

  const int w = static_cast<int>(cinfo.image_width);
  const int h = static_cast<int>(cinfo.image_height);
  if (w <= 0 || h <= 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  d.fullWidth = w;
  d.fullHeight = h;
  d.orientation = FindOrientation(&cinfo);
  const bool swap = Orientation{d.orientation}.SwapsAxes();

  bool cmyk = false;
  switch (cinfo.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo.out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default:
      cinfo.out_color_space = JCS_RGB;
      break;
  }
  ChooseScale(&cinfo, src, swap ? h : w, swap ? w : h, swap);
  jpeg_calc_output_dimensions(&cinfo);
  const int ow = static_cast<int>(cinfo.output_width);
  const int oh = static_cast<int>(cinfo.output_height);
  // Reduced while decoding (any size libjpeg reads), or whole within the
  // pixel limit. The reduction happens in stored orientation.
  int tw = 0, th = 0;
  d.reduced = d.reducer != nullptr &&
              ReducedSize(swap ? h : w, swap ? w : h, src.reduceToWidth, src.keepRatio, tw, th) &&
              d.reducer->Start(ow, oh, swap ? th : tw, swap ? tw : th, 3);
  if (!d.reduced) {
    if (!BufferOk(ow, oh, 3)) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    try {
      d.pixels->assign(static_cast<std::size_t>(ow) * 3 * oh, 0);
    } catch (const std::bad_alloc&) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
  }
  d.width = ow;
  d.height = oh;

  // A progressive file whose output needs DC coefficients alone is read only
  // up to the first AC scan that follows a precise enough DC.
  const bool dcOnly = cinfo.progressive_mode && DcOnlyOutput(&cinfo);
  if (dcOnly) {
    cinfo.buffered_image = TRUE;
    cinfo.do_block_smoothing = FALSE;
  }
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != (cmyk ? 4 : 3)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (dcOnly) {
    bool stopped = false;
    for (;;) {
      if (DcIsEnough(&cinfo)) {
        stopped = true;
        break;
      }
      const int r = jpeg_consume_input(&cinfo);
      if (r == JPEG_REACHED_EOI || r == JPEG_SUSPENDED) break;
    }
    // The scan just started is left unread: output what came before it.
    jpeg_start_output(&cinfo, cinfo.input_scan_number - (stopped ? 1 : 0));
  }
  JSAMPARRAY work = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(ow) * (cmyk ? 4 : 3), 2);
  const bool inverted = cinfo.saw_Adobe_marker;
  d.grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  if (cmyk)
    d.cmykToSrgb =
        TransformToSrgb(*d.icc, inverted ? SampleLayout::CmykInverted : SampleLayout::Cmyk);
  const ColourTransform* cmykToSrgb = d.cmykToSrgb.get();
  while (cinfo.output_scanline < cinfo.output_height) {
    std::uint8_t* row =
        d.reduced ? work[1]
                  : d.pixels->data() + static_cast<std::size_t>(ow) * 3 * cinfo.output_scanline;
    if (cmyk) {
      if (jpeg_read_scanlines(&cinfo, work, 1) != 1) break;
      if (cmykToSrgb != nullptr) {
        cmykToSrgb->Apply(work[0], row, ow);
      } else {
        CmykRowToRgb(work[0], row, ow, inverted);
      }
    } else {
      JSAMPROW rows[1] = {row};
      if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    }
    if (d.reduced) d.reducer->Push(row);
  }
  const bool complete = cinfo.output_scanline == cinfo.output_height;
  // A DC-only decode ends here: finishing would read the scans it skips.
  if (complete && !dcOnly) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return complete && !err.truncatedEarly;
}

}  // namespace

int ExifOrientation(std::span<const std::uint8_t> app1) {
  Reader r(app1);
  if (!r.match(std::string_view("Exif\0\0", 6))) return 1;
  return ExifBlockOrientation(app1.subspan(r.pos()));
}

int ExifBlockOrientation(std::span<const std::uint8_t> exif) {
  Reader prefix(exif);
  if (prefix.match(std::string_view("Exif\0\0", 6))) exif = exif.subspan(6);
  Reader tiff(exif);
  bool little;
  if (tiff.match("II")) {
    little = true;
  } else if (tiff.match("MM")) {
    little = false;
  } else {
    return 1;
  }
  auto u16 = [&] { return little ? tiff.u16le() : tiff.u16be(); };
  auto u32 = [&] { return little ? tiff.u32le() : tiff.u32be(); };
  if (u16() != 42) return 1;
  const std::uint32_t ifd = u32();
  if (!tiff.seek(ifd)) return 1;
  const unsigned count = u16();
  for (unsigned i = 0; i < count && tiff.ok(); ++i) {
    const unsigned tag = u16();
    const unsigned type = u16();
    const std::uint32_t n = u32();
    const unsigned value = u16();
    tiff.skip(2);
    if (!tiff.ok()) return 1;
    if (tag == 0x0112 && type == 3 && n >= 1)
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

bool ReadJpeg(const Source& src, Image& out) {
  try {
    std::vector<std::uint8_t> stored;
    std::vector<std::uint8_t> icc;
    RowReducer reducer;
    Decoded d;
    d.pixels = &stored;
    d.icc = &icc;
    d.reducer = src.reduceToWidth > 0 ? &reducer : nullptr;
    if (!DecodeStored(src, d)) return false;
    Image small;
    if (d.reduced) {
      if (!reducer.Finish(small)) return false;
      stored = std::move(small.pixels);
      d.width = small.width;
      d.height = small.height;
    }
    out = Image{};
    out.width = d.width;
    out.height = d.height;
    out.channels = 3;
    out.pixels = std::move(stored);
    out.fullWidth = d.fullWidth;
    out.fullHeight = d.fullHeight;
    if (!MakeUpright(out, d.orientation)) return false;
    if (!d.cmykToSrgb) AttachProfile(out, icc, d.grey);
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

bool ReadSizeFromFile(std::FILE* f, int& width, int& height) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  InstallErrorManager(err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  width = static_cast<int>(cinfo.image_width);
  height = static_cast<int>(cinfo.image_height);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// The libjpeg part of the encoder: false with `reason` set on failure.
bool EncodeToFile(const Image& rgb, int quality, std::string_view comment, std::FILE* f,
                  const char** reason) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  InstallErrorManager(err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    *reason = err.pub.msg_code == JERR_FILE_WRITE ? "cannot write the file" : "encoder error";
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(rgb.width);
  cinfo.image_height = static_cast<JDIMENSION>(rgb.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // Right after the JFIF header, so a reader finds it in the file's first bytes.
  if (!comment.empty()) {
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                      static_cast<unsigned>(comment.size()));
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg does not write through the row pointer.
    JSAMPROW row = const_cast<JSAMPROW>(rgb.Row(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

bool ReadJpegSize(const std::string& path, int& width, int& height) {
  std::FILE* f = OpenPictureFile(path);
  if (f == nullptr) return false;
  const bool ok = ReadSizeFromFile(f, width, height);
  std::fclose(f);
  return ok;
}

bool FindJpegComment(std::span<const std::uint8_t> head, std::string& comment) {
  const std::size_t n = head.size();
  if (n < 4 || head[0] != 0xFF || head[1] != 0xD8) return false;
  // The segments before the frame header: APPn and COM, each with its length.
  for (std::size_t at = 2; at + 4 <= n;) {
    if (head[at] != 0xFF) return false;
    const std::uint8_t marker = head[at + 1];
    const std::size_t length = (std::size_t{head[at + 2]} << 8) | head[at + 3];
    if (length < 2) return false;
    if (marker == JPEG_COM) {
      if (at + 2 + length > n) return false;
      comment.assign(reinterpret_cast<const char*>(head.data() + at + 4), length - 2);
      return true;
    }
    if (marker < JPEG_APP0 || marker > JPEG_APP0 + 15) return false;
    at += 2 + length;
  }
  return false;
}

bool ReadJpegComment(const std::string& path, std::string& comment) {
  std::FILE* f = OpenPictureFile(path);
  if (f == nullptr) return false;
  std::uint8_t head[kCommentHead];
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return FindJpegComment(std::span(head, n), comment);
}

bool WriteJpegFile(const Image& rgb, int quality, const std::string& path, std::string* error,
                   std::string_view comment) {
  auto fail = [&](const char* why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (comment.size() > kMaxComment) return fail("comment too long");
  if (rgb.channels != 3 || rgb.width <= 0 || rgb.height <= 0 || rgb.width > JPEG_MAX_DIMENSION ||
      rgb.height > JPEG_MAX_DIMENSION ||
      rgb.pixels.size() != static_cast<std::size_t>(rgb.width) * rgb.height * 3) {
    return fail("picture size not encodable");
  }
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  std::string tmp;
  std::FILE* f = nullptr;
  try {
    f = CreateFileBeside(path, tmp);
  } catch (...) {
    return fail("out of memory");
  }
  if (f == nullptr) return fail("cannot create the file");
  const char* reason = nullptr;
  bool ok = EncodeToFile(rgb, quality, comment, f, &reason);
  if (ok && (std::fflush(f) != 0 || std::ferror(f) != 0)) {
    ok = false;
    reason = "cannot write the file";
  }
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    reason = "cannot write the file";
  }
  if (!ok) {
    std::remove(tmp.c_str());
    return fail(reason);
  }
  if (!PublishFile(tmp, path)) return fail("cannot replace the file");
  return true;
}

}  // namespace formats
