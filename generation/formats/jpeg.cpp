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
#include "platform/folder.h"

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
  // The rows of the picture whose data came before the data ended, in a
  // file of one scan cut short after its first rows; -1 when it did not end.
  long rowsRead = -1;
  // The picture being decoded, told libjpeg's message when it fails.
  const Source* src = nullptr;
};

// Notes libjpeg's message of the moment as the reason the decode failed.
void NoteMessage(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (err->src == nullptr) return;
  char message[JMSG_LENGTH_MAX] = {};
  cinfo->err->format_message(cinfo, message);
  FailWithMessage(*err->src, message);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  NoteMessage(cinfo);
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
    // A progressive file's first scan is complete once its last row was
    // read (a decode from the DC may see the end right after it).
    const bool firstScan =
        d->progressive_mode ? d->input_scan_number == 0 || (d->input_scan_number == 1 &&
                                                            d->input_iMCU_row < d->total_iMCU_rows)
                            : d->output_scanline == 0;
    if (firstScan) {
      err->truncatedEarly = true;
      NoteMessage(cinfo);
    } else if (!d->progressive_mode && !d->buffered_image && err->rowsRead < 0) {
      // The iMCU rows before the one being decoded came whole; libjpeg
      // decodes the rest as grey.
      const long rowsPerIMcu = static_cast<long>(d->max_v_samp_factor) * DCTSIZE;
      err->rowsRead = std::min(static_cast<long>(d->image_height),
                               static_cast<long>(d->input_iMCU_row) * rowsPerIMcu);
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
  long rowsRead = -1;    // stored rows read whole when the data ended early (ErrorManager)
};

// libjpeg's own memory for one picture: the coefficients of a progressive
// file (2 bytes per sample) must fit, or the file is refused.
constexpr long kMaxDecoderMemory = 320L << 20;

// ---- Progressive files read from their DC ----
//
// At 1/8 every block of a progressive file gives one pixel, its mean, which
// is its DC coefficient. Only a component the decoder enlarges by its inverse
// DCT (chroma halved both ways, 4:2:0, gives 2 × 2 pixels a block) needs AC
// coefficients, and flat blocks in their place lose the colour gradients
// (about 1 level RMS in a thumbnail). So the decoder is fed the file without
// the AC scans of the other components (for 4:2:0 the luma AC, most of the
// file): headers, DC scans (refinements included), the AC scans it needs and
// the end marker; its output is what the whole file would give. Components
// read from their DC keep one coefficient per block in memory.

// Parts of the file the DC-only decoder reads, in file order. A file with
// more AC scans than this is read whole (and refused for its scan count).
constexpr int kMaxKeptRanges = 512;

struct ByteRange {
  long offset;
  long length;
};

// Reads a picture's bytes in order, from memory or from the open file.
// Plain data only: it lives in the frame libjpeg may jump back to.
struct ByteScanner {
  const Source* src = nullptr;
  const unsigned char* bytes = nullptr;
  std::size_t length = 0;
  std::size_t at = 0;
  long base = 0;  // offset of bytes[0] in the picture
  unsigned char storage[1 << 15];

  // From the start of the picture: `fileStart` is its offset in an open file.
  bool Open(const Source& source, long fileStart) {
    src = &source;
    base = 0;
    at = 0;
    if (source.file == nullptr) {
      bytes = source.data.data();
      length = source.data.size();
      return true;
    }
    bytes = storage;
    length = 0;
    return fileStart >= 0 && std::fseek(source.file, fileStart, SEEK_SET) == 0;
  }
  bool Refill() {
    if (src->file == nullptr) return false;
    base += static_cast<long>(length);
    at = 0;
    length = std::fread(storage, 1, sizeof storage, src->file);
    return length > 0;
  }
  long Offset() const { return base + static_cast<long>(at); }
  int Get() {
    if (at == length && !Refill()) return -1;
    return bytes[at++];
  }
  bool Skip(long n) {
    while (n > 0) {
      if (at == length && !Refill()) return false;
      const std::size_t step = std::min(length - at, static_cast<std::size_t>(n));
      at += step;
      n -= static_cast<long>(step);
    }
    return true;
  }
  // Moves to the next 0xFF byte (left unread); false at the end.
  bool FindFF() {
    for (;;) {
      if (at == length && !Refill()) return false;
      const void* ff = std::memchr(bytes + at, 0xFF, length - at);
      if (ff != nullptr) {
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(ff) - bytes);
        return true;
      }
      at = length;
    }
  }
};

// The byte ranges of a progressive JPEG without the AC scans of components
// read from their DC, found by walking its markers and the entropy-coded
// data up to each next marker.
struct DcRanges {
  ByteRange ranges[kMaxKeptRanges];
  int count = 0;
  // Components (by their identifier in the file) whose AC scans are kept.
  int acComponents[MAX_COMPONENTS];
  int acCount = 0;

  bool WantsAc(int id) const {
    for (int i = 0; i < acCount; ++i) {
      if (acComponents[i] == id) return true;
    }
    return false;
  }

  bool Keep(long offset, long length) {
    if (length <= 0) return true;
    if (count > 0 && ranges[count - 1].offset + ranges[count - 1].length == offset) {
      ranges[count - 1].length += length;
      return true;
    }
    if (count == kMaxKeptRanges) return false;
    ranges[count++] = {offset, length};
    return true;
  }

  // False when the walk does not find the JPEG structure it expects (or too
  // many pieces): the file is then decoded the usual way, which reports it.
  // A file cut short keeps what it has, and the decoder warns of the end.
  bool Find(ByteScanner& in) {
    count = 0;
    if (in.Get() != 0xFF || in.Get() != 0xD8 || !Keep(0, 2)) return false;
    long markerAt = 0;
    int code = -1;
    // Reads the marker at the current position, after any fill bytes; code
    // -1 at the end of the file.
    auto readMarker = [&] {
      const int first = in.Get();
      code = first;
      if (first < 0) return true;
      if (first != 0xFF) return false;
      do {
        markerAt = in.Offset() - 1;
        code = in.Get();
      } while (code == 0xFF);
      return true;
    };
    if (!readMarker()) return false;
    for (;;) {
      if (code < 0) return true;
      if (code == 0xD9) return Keep(markerAt, 2);
      if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
        if (!Keep(markerAt, 2) || !readMarker()) return false;
        continue;
      }
      const int hi = in.Get(), lo = in.Get();
      if (lo < 0) return true;
      const long segment = hi << 8 | lo;
      if (segment < 2) return false;
      if (code != 0xDA) {
        if (!Keep(markerAt, 2 + segment)) return false;
        if (!in.Skip(segment - 2)) {
          // Cut short inside the segment: keep only what is there.
          ranges[count - 1].length = in.Offset() - ranges[count - 1].offset;
          return true;
        }
        if (!readMarker()) return false;
        continue;
      }
      // A scan: its components (identifier, tables), then Ss. It is kept
      // when it holds DC or only components whose AC is wanted.
      const int components = in.Get();
      if (components < 1 || components > 4 || segment != 6 + 2 * components) return false;
      bool acWanted = true;
      for (int c = 0; c < components; ++c) {
        const int id = in.Get();
        if (in.Get() < 0) return true;
        acWanted = acWanted && WantsAc(id);
      }
      const bool dc = in.Get() == 0 || acWanted;
      if (!in.Skip(2)) return true;
      // The entropy-coded data runs to the first marker that is neither a
      // stuffed zero nor a restart marker.
      const long scanAt = markerAt;
      for (;;) {
        if (!in.FindFF()) return !dc || Keep(scanAt, in.Offset() - scanAt);
        long ffAt = in.Offset();
        in.Get();
        int next = in.Get();
        while (next == 0xFF) {
          ffAt = in.Offset() - 1;
          next = in.Get();
        }
        if (next < 0) return !dc || Keep(scanAt, in.Offset() - scanAt);
        if (next == 0 || (next >= 0xD0 && next <= 0xD7)) continue;
        if (dc && !Keep(scanAt, ffAt - scanAt)) return false;
        markerAt = ffAt;
        code = next;
        break;
      }
    }
  }
};

// Feeds libjpeg the kept ranges, then an end marker if the file had none.
struct DcSource {
  jpeg_source_mgr pub;
  const Source* src = nullptr;
  long start = 0;
  const DcRanges* kept = nullptr;
  int next = 0;     // range to serve next
  long served = 0;  // bytes of that range already served
  unsigned char buffer[1 << 15];

  static DcSource* From(j_decompress_ptr cinfo) { return reinterpret_cast<DcSource*>(cinfo->src); }
  static void Init(j_decompress_ptr) {}
  static void Term(j_decompress_ptr) {}

  static boolean Fill(j_decompress_ptr cinfo) {
    DcSource* self = From(cinfo);
    while (self->next < self->kept->count) {
      const ByteRange& r = self->kept->ranges[self->next];
      const long left = r.length - self->served;
      if (left <= 0) {
        ++self->next;
        self->served = 0;
        continue;
      }
      if (self->src->file == nullptr) {
        const long at = r.offset + self->served;
        if (at < 0 || static_cast<std::size_t>(at) >= self->src->data.size()) break;
        self->pub.next_input_byte = self->src->data.data() + at;
        self->pub.bytes_in_buffer = std::min(static_cast<std::size_t>(left),
                                             self->src->data.size() - static_cast<std::size_t>(at));
        self->served = r.length;
        return TRUE;
      }
      const std::size_t want = std::min(sizeof self->buffer, static_cast<std::size_t>(left));
      std::size_t got = 0;
      if (std::fseek(self->src->file, self->start + r.offset + self->served, SEEK_SET) == 0)
        got = std::fread(self->buffer, 1, want, self->src->file);
      if (got == 0) break;
      self->pub.next_input_byte = self->buffer;
      self->pub.bytes_in_buffer = got;
      self->served += static_cast<long>(got);
      return TRUE;
    }
    // As libjpeg's own sources do at the end of the data.
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    WARNMS(cinfo, JWRN_JPEG_EOF);
    self->pub.next_input_byte = kEnd;
    self->pub.bytes_in_buffer = 2;
    return TRUE;
  }

  static void Skip(j_decompress_ptr cinfo, long n) {
    jpeg_source_mgr* s = cinfo->src;
    if (n <= 0) return;
    while (n > static_cast<long>(s->bytes_in_buffer)) {
      n -= static_cast<long>(s->bytes_in_buffer);
      Fill(cinfo);
    }
    s->next_input_byte += n;
    s->bytes_in_buffer -= static_cast<std::size_t>(n);
  }

  void Install(j_decompress_ptr cinfo, const Source& source, long fileStart, const DcRanges& r) {
    src = &source;
    start = fileStart;
    kept = &r;
    next = 0;
    served = 0;
    pub.init_source = Init;
    pub.fill_input_buffer = Fill;
    pub.skip_input_data = Skip;
    pub.resync_to_restart = jpeg_resync_to_restart;
    pub.term_source = Term;
    pub.next_input_byte = nullptr;
    pub.bytes_in_buffer = 0;
    cinfo->src = &pub;
  }
};

// The coefficient store of a decode from the DC. The decoder asks for a
// whole-picture array of 64 coefficients per block and component; for a
// component it is only fed DC scans of, the array keeps one coefficient per
// block plus a window of the few block rows the decoder works on, whose AC
// coefficients stay zero. Libjpeg's contract for virtual arrays is kept: rows
// handed out are valid until the next access to the same array.
struct DcArray {
  JDIMENSION blocksPerRow = 0, rows = 0, maxAccess = 0;
  JCOEF* dc = nullptr;
  JBLOCKARRAY window = nullptr;
  JDIMENSION windowStart = 0, windowRows = 0;
  bool dirty = false;
};

struct DcStore {
  DcArray arrays[MAX_COMPONENTS];
  int count = 0;
  std::size_t bytes = 0;
  // Per component index: read from its DC alone. The decoder asks for the
  // arrays in component order.
  bool dcOnly[MAX_COMPONENTS] = {};
  int requested = 0;
  jvirt_barray_ptr (*requestOriginal)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION,
                                      JDIMENSION) = nullptr;
  void (*realizeOriginal)(j_common_ptr) = nullptr;
  JBLOCKARRAY(*accessOriginal)
  (j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION, boolean) = nullptr;

  static DcStore* From(j_common_ptr cinfo) { return static_cast<DcStore*>(cinfo->client_data); }

  static jvirt_barray_ptr Request(j_common_ptr cinfo, int pool, boolean preZero,
                                  JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION maxAccess) {
    DcStore* self = From(cinfo);
    const int component = self->requested++;
    if (component >= MAX_COMPONENTS || !self->dcOnly[component] || pool != JPOOL_IMAGE || !preZero)
      return self->requestOriginal(cinfo, pool, preZero, blocksPerRow, rows, maxAccess);
    DcArray& a = self->arrays[self->count++];
    a = DcArray{};
    a.blocksPerRow = blocksPerRow;
    a.rows = rows;
    a.maxAccess = maxAccess;
    return reinterpret_cast<jvirt_barray_ptr>(&a);
  }

  static void Realize(j_common_ptr cinfo) {
    DcStore* self = From(cinfo);
    self->realizeOriginal(cinfo);
    for (int i = 0; i < self->count; ++i) {
      DcArray& a = self->arrays[i];
      if (a.dc != nullptr) continue;
      const std::size_t blocks = static_cast<std::size_t>(a.blocksPerRow) * a.rows;
      self->bytes += blocks * sizeof(JCOEF) +
                     static_cast<std::size_t>(a.blocksPerRow) * a.maxAccess * sizeof(JBLOCK);
      if (self->bytes > static_cast<std::size_t>(kMaxDecoderMemory))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
      a.dc = static_cast<JCOEF*>(
          (*cinfo->mem->alloc_large)(cinfo, JPOOL_IMAGE, blocks * sizeof(JCOEF)));
      std::memset(a.dc, 0, blocks * sizeof(JCOEF));
      a.window = (*cinfo->mem->alloc_barray)(cinfo, JPOOL_IMAGE, a.blocksPerRow, a.maxAccess);
      for (JDIMENSION r = 0; r < a.maxAccess; ++r)
        std::memset(a.window[r], 0, a.blocksPerRow * sizeof(JBLOCK));
    }
  }

  static JBLOCKARRAY Access(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION startRow,
                            JDIMENSION numRows, boolean writable) {
    DcStore* self = From(cinfo);
    DcArray* a = nullptr;
    for (int i = 0; i < self->count; ++i) {
      if (ptr == reinterpret_cast<jvirt_barray_ptr>(&self->arrays[i])) a = &self->arrays[i];
    }
    if (a == nullptr) return self->accessOriginal(cinfo, ptr, startRow, numRows, writable);
    if (a->dc == nullptr || numRows > a->maxAccess || startRow + numRows > a->rows ||
        startRow + numRows < startRow)
      ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (startRow != a->windowStart || numRows != a->windowRows) {
      if (a->dirty) {
        for (JDIMENSION r = 0; r < a->windowRows; ++r) {
          JCOEF* dc = a->dc + static_cast<std::size_t>(a->windowStart + r) * a->blocksPerRow;
          for (JDIMENSION b = 0; b < a->blocksPerRow; ++b) dc[b] = a->window[r][b][0];
        }
      }
      for (JDIMENSION r = 0; r < numRows; ++r) {
        const JCOEF* dc = a->dc + static_cast<std::size_t>(startRow + r) * a->blocksPerRow;
        for (JDIMENSION b = 0; b < a->blocksPerRow; ++b) a->window[r][b][0] = dc[b];
      }
      a->windowStart = startRow;
      a->windowRows = numRows;
      a->dirty = false;
    }
    if (writable) a->dirty = true;
    return a->window;
  }

  // Takes over the decoder's whole-picture coefficient arrays; before
  // jpeg_start_decompress.
  void Install(j_decompress_ptr cinfo) {
    count = 0;
    bytes = 0;
    requested = 0;
    cinfo->client_data = this;
    requestOriginal = cinfo->mem->request_virt_barray;
    realizeOriginal = cinfo->mem->realize_virt_arrays;
    accessOriginal = cinfo->mem->access_virt_barray;
    cinfo->mem->request_virt_barray = Request;
    cinfo->mem->realize_virt_arrays = Realize;
    cinfo->mem->access_virt_barray = Access;
  }
};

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
  const int target = TargetWidth(src, uprightW, uprightH);
  if (target <= 0) return;
  const long tw = target;
  const long th = TargetHeight(uprightW, uprightH, target, src.keepRatio);
  for (unsigned denom : {8u, 4u, 2u}) {
    cinfo->scale_denom = denom;
    jpeg_calc_output_dimensions(cinfo);
    const long w = swap ? cinfo->output_height : cinfo->output_width;
    const long h = swap ? cinfo->output_width : cinfo->output_height;
    if (w >= tw && h >= th) return;
  }
  cinfo->scale_denom = 1;
}

// True when a progressive file is read from its DC alone: at 1/8, where each
// block gives one pixel, its mean.
bool DcIsEnough(j_decompress_ptr cinfo) {
  return cinfo->progressive_mode && cinfo->scale_num * 8 <= cinfo->scale_denom;
}

// Sets the output colour space (RGB, or CMYK for CMYK and YCCK files, true
// then) and the scale, for an upright full size.
bool ChooseOutput(j_decompress_ptr cinfo, const Source& src, int w, int h, bool swap) {
  bool cmyk = false;
  switch (cinfo->jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo->out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default:
      cinfo->out_color_space = JCS_RGB;
      break;
  }
  ChooseScale(cinfo, src, swap ? h : w, swap ? w : h, swap);
  jpeg_calc_output_dimensions(cinfo);
  return cmyk;
}

// The libjpeg part: decodes in stored orientation into d.pixels, or into
// d.reducer when the picture will be reduced. Only plain data lives in this
// frame, so the longjmp back here is safe.
bool DecodeStored(const Source& src, Decoded& d) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_progress_mgr progress;
  ByteScanner scanner;
  DcRanges dcRanges;
  DcSource dcSource;
  DcStore dcStore;
  const long fileStart = src.file != nullptr ? std::ftell(src.file) : 0;
  cinfo.err = nullptr;
  InstallErrorManager(err);
  err.src = &src;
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
    return Fail(src, why::kNoPixels, w, h);
  }
  d.fullWidth = w;
  d.fullHeight = h;
  d.orientation = FindOrientation(&cinfo);
  const bool swap = Orientation{d.orientation}.SwapsAxes();

  bool cmyk = ChooseOutput(&cinfo, src, w, h, swap);
  // The thumbnail's size, stored orientation, when reduced while decoding.
  int tw = 0, th = 0;
  const bool reduce =
      d.reducer != nullptr &&
      ReducedSize(swap ? h : w, swap ? w : h, TargetWidth(src, swap ? h : w, swap ? w : h),
                  src.keepRatio, tw, th);
  if (swap) std::swap(tw, th);
  bool dcOnly = false;
  if (reduce && DcIsEnough(&cinfo)) {
    dcRanges.acCount = 0;
    for (int c = 0; c < cinfo.num_components && c < MAX_COMPONENTS; ++c) {
      const bool needsAc = cinfo.comp_info[c].DCT_scaled_size > 1;
      dcStore.dcOnly[c] = !needsAc;
      if (needsAc) dcRanges.acComponents[dcRanges.acCount++] = cinfo.comp_info[c].component_id;
    }
    dcOnly = scanner.Open(src, fileStart) && dcRanges.Find(scanner);
  }
  if (dcOnly) {
    // Read again, without the AC scans.
    jpeg_abort_decompress(&cinfo);
    dcSource.Install(&cinfo, src, fileStart, dcRanges);
    dcStore.Install(&cinfo);
    jpeg_read_header(&cinfo, TRUE);
    if (static_cast<int>(cinfo.image_width) != w || static_cast<int>(cinfo.image_height) != h) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    cmyk = ChooseOutput(&cinfo, src, w, h, swap);
    cinfo.do_block_smoothing = FALSE;
  }
  const int ow = static_cast<int>(cinfo.output_width);
  const int oh = static_cast<int>(cinfo.output_height);
  // Reduced while decoding (any size libjpeg reads), or whole within the
  // pixel limit. The reduction happens in stored orientation.
  d.reduced = reduce && d.reducer->Start(ow, oh, tw, th, 3);
  if (!d.reduced) {
    if (!SizeOk(src, ow, oh, 3)) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    try {
      d.pixels->assign(static_cast<std::size_t>(ow) * 3 * oh, 0);
    } catch (const std::bad_alloc&) {
      jpeg_destroy_decompress(&cinfo);
      return Fail(src, why::kOutOfMemory);
    }
  }
  d.width = ow;
  d.height = oh;

  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != (cmyk ? 4 : 3)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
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
  if (complete) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  d.rowsRead = err.rowsRead;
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
    d.reducer = src.reduceToWidth > 0 || src.reduceToFit > 0 ? &reducer : nullptr;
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
    if (d.rowsRead >= 0 && d.rowsRead < d.fullHeight) WarnReadInPart(src, d.rowsRead, d.fullHeight);
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

// libjpeg's source reading a NextBytes as its own stdio source reads a
// stream: a file that ends early ends in an inserted end marker.
struct NextBytesSource {
  jpeg_source_mgr pub;
  const NextBytes* next;
  bool started;
  JOCTET buffer[4096];
};

void StartSource(j_decompress_ptr cinfo) {
  reinterpret_cast<NextBytesSource*>(cinfo->src)->started = false;
}

boolean FillSource(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<NextBytesSource*>(cinfo->src);
  std::size_t n = (*src->next)(src->buffer, sizeof src->buffer);
  if (n == 0) {
    if (!src->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->started = true;
  return TRUE;
}

void SkipSource(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = reinterpret_cast<NextBytesSource*>(cinfo->src);
  auto left = static_cast<std::size_t>(count);
  while (left > src->pub.bytes_in_buffer) {
    left -= src->pub.bytes_in_buffer;
    FillSource(cinfo);
  }
  src->pub.next_input_byte += left;
  src->pub.bytes_in_buffer -= left;
}

void EndSource(j_decompress_ptr) {}

}  // namespace

bool ReadJpegSize(const NextBytes& next, int& width, int& height) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  InstallErrorManager(err);
  cinfo.err = &err.pub;
  NextBytesSource source{};
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  source.pub.init_source = StartSource;
  source.pub.fill_input_buffer = FillSource;
  source.pub.skip_input_data = SkipSource;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = EndSource;
  source.next = &next;
  cinfo.src = &source.pub;
  jpeg_read_header(&cinfo, TRUE);
  width = static_cast<int>(cinfo.image_width);
  height = static_cast<int>(cinfo.image_height);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

namespace {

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
  std::unique_ptr<FILE, int (*)(FILE*)> f(OpenPictureFile(path), std::fclose);
  return f && ReadJpegSize([&](std::uint8_t* into,
                               std::size_t count) { return std::fread(into, 1, count, f.get()); },
                           width, height);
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

bool WriteJpeg(const Image& rgb, int quality, std::FILE* file, std::string* error,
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
  const char* reason = nullptr;
  if (!EncodeToFile(rgb, std::clamp(quality, 1, 100), comment, file, &reason)) return fail(reason);
  return true;
}

bool WriteJpegFile(const Image& rgb, int quality, const std::string& path, std::string* error,
                   std::string_view comment) {
  const std::size_t slash = path.rfind('/');
  const platform::Folder folder =
      platform::Folder::Open(slash == std::string::npos ? "." : path.substr(0, slash + 1));
  platform::NewFile file;
  if (!file.Create(folder, path.substr(slash + 1))) {
    if (error != nullptr) *error = "cannot create the file";
    return false;
  }
  if (!WriteJpeg(rgb, quality, file.Stream(), error, comment)) return false;
  if (!file.Publish()) {
    if (error != nullptr) *error = "cannot write the file";
    return false;
  }
  return true;
}

}  // namespace formats
