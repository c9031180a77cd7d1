// Why a picture could not be read, or could be read only in part: a reason a
// reader gives, in the user's language when it is one of ours.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct Source;

// One of our reasons: a text of the language files, named by its key. Both
// language files hold every reason; the English text here stands in for a
// key that a language file lacks. The text's %1, %2, ... are the values the
// reader gives with it.
struct Why {
  int key;
  const char* english;
};

namespace why {
// Before any reader looks at the file.
inline constexpr Why kEmpty{11500, "empty file"};
inline constexpr Why kUnreadable{11501, "cannot be read: %1"};
inline constexpr Why kNoReader{11502, "not a picture type that Galvora reads"};
// Any reader.
inline constexpr Why kCutShort{11504, "cut short after %1 of %2 bytes"};
inline constexpr Why kReadInPart{11505, "cut short: only the top %1 % could be read"};
inline constexpr Why kNoPixels{11506, "declares a picture of %1 × %2 pixels"};
inline constexpr Why kOverPixelLimit{11507, "declares %1 × %2 pixels, over the limit of %3 pixels"};
inline constexpr Why kOverMemoryLimit{
    11508, "declares %1 × %2 pixels, too large to decode whole within %3 MB"};
inline constexpr Why kDamaged{11509, "damaged data"};
inline constexpr Why kOutOfMemory{11510, "not enough memory"};
inline constexpr Why kTooLargeWhole{11511, "too large to be read whole (over %1 MB)"};
// Not a failure: the action line of a picture whose bytes are of another
// type than its name says, "Read by its content: <path> (read as ...)".
inline constexpr Why kReadByContent{11512, "Read by its content: "};
inline constexpr Why kReadAs{11513, "read as %1, although named %2"};
// What a reader finds in the file.
inline constexpr Why kNoSignature{11620, "no %1 signature"};
inline constexpr Why kUnsupportedBits{11621, "unsupported variant: %1 bits per pixel"};
inline constexpr Why kUnsupportedSampleBits{11622, "unsupported variant: %1 bits per sample"};
inline constexpr Why kUnsupportedChannels{11623, "unsupported variant: %1 channels"};
inline constexpr Why kUnsupportedCompression{11624, "unsupported variant: compression %1"};
inline constexpr Why kDamagedHeader{11625, "damaged header"};
inline constexpr Why kDamagedCompressed{11626, "damaged compressed data"};
inline constexpr Why kTooFewBytes{11627, "%1 bytes are too few for %2 × %3 pixels"};
inline constexpr Why kNoPicture{11600, "holds no picture"};
// SGI.
inline constexpr Why kSgiColourMap{11601, "unsupported variant: colour-map SGI"};
inline constexpr Why kSgiDithered{11602, "unsupported variant: dithered SGI"};
// Any reader: an offset in the file beyond its end.
inline constexpr Why kPointsPastEnd{11603,
                                    "damaged or cut short: data at byte %1 of a %2-byte file"};
// Targa.
inline constexpr Why kTgaType{11604, "unsupported variant: Targa image type %1"};
inline constexpr Why kTgaInterleaved{11605, "unsupported variant: interleaved Targa"};
// Any reader.
inline constexpr Why kNoColourMap{11606, "colour-mapped without a colour map"};
inline constexpr Why kCutShortCompressed{11607, "cut short inside the compressed data"};
// PC Paintbrush.
inline constexpr Why kPcxPlanes{11608, "unsupported variant: %1 × %2-bit planes"};
// Sun raster.
inline constexpr Why kSunRasterType{11609, "unsupported variant: Sun raster type %1"};
// Any reader of a type without a signature: a header that does not fit.
inline constexpr Why kNotThisType{11610, "not a %1 picture"};
// Photoshop.
inline constexpr Why kPsdLarge{11611, "unsupported variant: large Photoshop document"};
inline constexpr Why kPsdMode{11612, "unsupported variant: colour mode %1"};
// Any reader.
inline constexpr Why kEndsEarly{11613, "cut short: the data ends before the last row"};
// Any reader.
inline constexpr Why kCutShortHeader{11614, "cut short inside the header"};
// Windows bitmap.
inline constexpr Why kBmpHeader{11615, "unsupported variant: bitmap header of %1 bytes"};
// Amiga IFF.
inline constexpr Why kNoBitmapHeader{11616, "no picture header before the picture data"};
// Any reader that decodes within a memory budget.
inline constexpr Why kOverBudget{
    11617, "declares %1 × %2 pixels, needing more than the %3 MB a picture may take"};
// WebP.
inline constexpr Why kWebpCutShort{11580, "cut short: the WebP data ends too soon"};
inline constexpr Why kWebpUnsupported{11581, "unsupported variant of WebP"};
// HEIF and AVIF.
inline constexpr Why kHeifUnsupported{11560, "unsupported variant of HEIF or AVIF"};
// Any reader of a type without a signature whose size says it all.
inline constexpr Why kSizeNotPromised{11618, "%1 bytes, not the %2 its header promises"};
// Slow Scan TV.
inline constexpr Why kHzrSize{11619, "%1 bytes, not the %2 of a slow-scan TV frame"};
// WordPerfect Graphics.
inline constexpr Why kWpgEncrypted{11628, "unsupported variant: encrypted WordPerfect Graphics"};
inline constexpr Why kWpgVersion{11629, "unsupported variant: WordPerfect Graphics version %1"};
inline constexpr Why kWpgNoBitmap{11630, "holds drawings but no bitmap"};
// Paint Shop Pro.
inline constexpr Why kPspVersion{11631, "unsupported variant: Paint Shop Pro version %1"};
// Metafiles.
inline constexpr Why kMetafileNoSize{11632, "says nothing of the picture's size"};
// Videos (video.cpp).
inline constexpr Why kNoVideoStream{11870, "holds no video stream"};
inline constexpr Why kVideoCodec{11871, "video coded as %1, which Galvora does not decode"};
inline constexpr Why kVideoNoFrame{11872, "no frame of the video could be decoded"};
inline constexpr Why kVideoTooSlow{11873, "no frame within %1 s of decoding"};
inline constexpr Why kVideoTooLarge{11874, "its frames need more than %1 MB to decode"};
inline constexpr Why kVideoContainer{11875, "not a video container Galvora reads: %1"};
inline constexpr Why kVideoLibraries{11876, "the video libraries could not be loaded: %1"};
}  // namespace why

// Every reason, for the check that both language files hold them all.
inline constexpr const Why* kAllReasons[] = {
    &why::kEmpty,
    &why::kUnreadable,
    &why::kNoReader,
    &why::kCutShort,
    &why::kReadInPart,
    &why::kNoPixels,
    &why::kOverPixelLimit,
    &why::kOverMemoryLimit,
    &why::kDamaged,
    &why::kOutOfMemory,
    &why::kTooLargeWhole,
    &why::kReadByContent,
    &why::kReadAs,
    &why::kNoSignature,
    &why::kUnsupportedBits,
    &why::kUnsupportedSampleBits,
    &why::kUnsupportedChannels,
    &why::kUnsupportedCompression,
    &why::kDamagedHeader,
    &why::kDamagedCompressed,
    &why::kTooFewBytes,
    &why::kNoPicture,
    &why::kSgiColourMap,
    &why::kSgiDithered,
    &why::kPointsPastEnd,
    &why::kTgaType,
    &why::kTgaInterleaved,
    &why::kNoColourMap,
    &why::kCutShortCompressed,
    &why::kPcxPlanes,
    &why::kSunRasterType,
    &why::kNotThisType,
    &why::kPsdLarge,
    &why::kPsdMode,
    &why::kEndsEarly,
    &why::kCutShortHeader,
    &why::kBmpHeader,
    &why::kNoBitmapHeader,
    &why::kOverBudget,
    &why::kWebpCutShort,
    &why::kWebpUnsupported,
    &why::kHeifUnsupported,
    &why::kSizeNotPromised,
    &why::kHzrSize,
    &why::kWpgEncrypted,
    &why::kWpgVersion,
    &why::kWpgNoBitmap,
    &why::kPspVersion,
    &why::kMetafileNoSize,
    &why::kNoVideoStream,
    &why::kVideoCodec,
    &why::kVideoNoFrame,
    &why::kVideoTooSlow,
    &why::kVideoTooLarge,
    &why::kVideoContainer,
    &why::kVideoLibraries,
};

// The reason of one read: one of ours (its key and values), or a library's
// own message, passed on as the library gave it (key 0, the message as the
// one value). Empty when the reader gave none.
struct Reason {
  int key = 0;
  std::vector<std::string> values;

  bool empty() const { return key == 0 && values.empty(); }
  bool Is(const Why& why) const { return key == why.key; }
};

// The reason as the user reads it: the text of its key from `text` (the
// user's language; the English text when that has none), its values in place
// of %1, %2, ...; a library's message as it is.
std::string ReasonText(const Reason& reason, const std::function<std::string(int key)>& text);

namespace detail {
inline std::string ValueText(std::string_view v) { return std::string(v); }
inline std::string ValueText(const char* v) { return v; }
inline std::string ValueText(const std::string& v) { return v; }
template <std::integral T>
std::string ValueText(T v) {
  return std::to_string(v);
}
void Note(const Source& src, Reason reason);
}  // namespace detail

// A reader's way to say why: notes `why` with its values as the reason of the
// read `src` belongs to, unless a reason was noted before (the first is the
// cause, what follows is its consequence). Fail returns false, for
// `return Fail(src, why::kDamaged);`. Warn is for a picture read in part: the
// reader still returns true, and the run shows the picture and the reason.
template <typename... Values>
bool Fail(const Source& src, const Why& why, const Values&... values) {
  detail::Note(src, Reason{why.key, {detail::ValueText(values)...}});
  return false;
}
template <typename... Values>
void Warn(const Source& src, const Why& why, const Values&... values) {
  detail::Note(src, Reason{why.key, {detail::ValueText(values)...}});
}
// A library's own message, as the library gave it; false.
bool FailWithMessage(const Source& src, std::string_view message);

// A picture whose data ends after the top `rows` of its `height` rows: the
// reader hands back the picture with the rows it lacks in kMissingGrey, and
// this notes kReadInPart with the share read, in whole percent rounded down.
// It replaces what was noted before (the end of the data that cut it short).
void WarnReadInPart(const Source& src, std::int64_t rows, std::int64_t height);
// The grey of the rows a picture read in part lacks (the grey libjpeg gives
// for the blocks missing from a JPEG).
inline constexpr std::uint8_t kMissingGrey = 128;

// True when w × h pixels of `bytesPerPixel` bytes (all the reader's full-size
// buffers together) may be allocated: both sides positive, within the pixel
// limit and within the memory a picture decoded whole may take. Otherwise
// false, with the reason noted for `src`.
bool SizeOk(const Source& src, std::int64_t w, std::int64_t h, std::uint64_t bytesPerPixel);

}  // namespace formats
