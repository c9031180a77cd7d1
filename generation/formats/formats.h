// The picture readers, the formats they read and the table of picture types.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generation/formats/image.h"
#include "generation/formats/reason.h"

namespace formats {

// What a reader is given: the whole file and its path (a few formats look for
// a companion file beside it).
struct Source {
  std::string_view path;
  std::span<const std::uint8_t> data;
  // JPEG, PNG, TIFF and videos may be given the open file (at its start)
  // instead of its bytes, and then read it as they decode.
  std::FILE* file = nullptr;
  // When positive, the picture will be reduced to this width (keeping its
  // ratio or not), so a reader may decode at a smaller size that still covers
  // the target, or reduce to the target itself while decoding (ReducedSize);
  // it then sets Image::fullWidth/fullHeight.
  int reduceToWidth = 0;
  bool keepRatio = true;
  // When positive, the picture will also be reduced to fit a square of this
  // side, its ratio kept (a web preview): the target is then wide enough for
  // both (TargetWidth).
  int reduceToFit = 0;
  // Where the reader says why it cannot read the picture, or what it left
  // out of a picture it read in part (reason.h: Fail, Warn, SizeOk); null
  // when nobody asks.
  Reason* reason = nullptr;
};

// The width a reader may reduce an upright w × h picture to for `src`: the
// larger of reduceToWidth and the width at which the picture's long side
// still covers reduceToFit; 0 when nothing is asked or the picture is not
// wider than that.
int TargetWidth(const Source& src, int w, int h);

// A reader: true with `out` filled, or false for a file it cannot read, with
// its reason noted for `src`. A reader never throws and never reads outside
// `data`.
using ReadFn = bool (*)(const Source& src, Image& out);

// What a reader can do beyond decoding the bytes it is given.
enum Capability : unsigned {
  kReadsFile = 1u << 0,       // may be given the open file (Source::file) instead of its bytes
  kDecodesReduced = 1u << 1,  // decodes at about a thumbnail's size when asked (Source)
  kTurnsUpright = 1u << 2,    // turns the picture upright by the orientation the file records
  kCarriesProfile = 1u << 3,  // hands back the picture's colour profile (Image::iccProfile)
  kStartsProgram = 1u << 4,   // may start an outside program (Ghostscript) to read a file
  kDrawsText = 1u << 5,       // draws text, whose fonts need the toolkit's GUI application
};

// How many of a file's first bytes tell its format (Format::holds).
inline constexpr std::size_t kSignatureBytes = 2056;

// A picture format: its reader, what the reader can do, and how its files begin.
struct Format {
  std::string_view name;  // as the action log names it: "PNG"
  ReadFn read;
  unsigned capabilities = 0;
  // True when a file beginning with `head` (its first kSignatureBytes, or
  // all of a shorter file) is of this format; null for a format whose files
  // have no clear signature.
  bool (*holds)(std::span<const std::uint8_t> head) = nullptr;

  bool Can(Capability c) const { return (capabilities & c) != 0; }
  bool Holds(std::span<const std::uint8_t> head) const { return holds != nullptr && holds(head); }
};

// One row of the table of picture types: an extension and how its files are read.
struct PictureType {
  const char* Extension;    // lower case, with the dot
  bool Internal;            // false: a type the imaging control reads
  const char* Description;  // as the Options window's type list shows it
  const Format* format;     // the format files with this extension are expected to hold
  int DescriptionKey;       // the description's key in the language files
};

// The table of picture types, in the order the type list shows them. It
// decides which files are pictures, how each is read and what the type list
// offers: a new type is one row here (registry.cpp), a new format its reader
// file and one Format beside the table.
extern const std::span<const PictureType> kPictureTypes;
// Every format of the table once, those with a signature first in the order
// a file's first bytes are tried.
extern const std::span<const Format* const> kFormats;

// The row of a lower-cased extension, or null.
const PictureType* FindPictureType(std::string_view extension);
// The format of a lower-cased extension's row, or null.
const Format* FindFormat(std::string_view extension);
// The format that reads a file expected to hold `named` and beginning with
// `head`: `named` when the bytes are its own or show no other format, else
// the format they show.
const Format& FormatOfContent(const Format& named, std::span<const std::uint8_t> head);

// Reads the picture with `format`, then flattens it to three channels: pixels
// with alpha are composited over white, the one rule for transparency. A
// failure always leaves a reason in src.reason (when given), "damaged data"
// when the reader gave none; a success leaves none, or the reason why the
// picture could be read only in part.
bool ReadFlattened(const Format& format, const Source& src, Image& out);

// The largest of 8, 4 and 2 by which an upright picture of w × h may be
// divided (rounding up) and still cover the thumbnail `src` asks for; 1 when
// no reduction is asked or none fits. For readers whose library scales.
int ReductionFactor(const Source& src, int w, int h);

// Reads and flattens the picture file at `path` as the thumbnail run does,
// with the format its first bytes show (FormatOfContent with `named`):
// readers that can read as they decode get the open file, the others its
// bytes. False when the file cannot be read or decoded; `reason`, when given,
// then says why (or, with true, what a picture read in part lacks). `readAs`,
// when given, is set to the format that read it, or tried to.
bool ReadFlattenedFile(const Format& named, const std::string& path, int reduceToWidth,
                       bool keepRatio, Image& out, int reduceToFit = 0, Reason* reason = nullptr,
                       const Format** readAs = nullptr);

// The lower-cased extension of a path's file name, with its dot; empty
// without one. Only ASCII letters are lowered.
std::string LowerExtension(std::string_view path);

// Opens a picture for reading as a stdio stream: null (and errno set) when it
// cannot be opened or is no regular file. Opened without blocking and checked on the
// open descriptor, so a pipe or device named like a picture cannot hang the
// run, nor a file swapped for one after the folder was searched. A link in
// the last place is not followed: whoever lists a linked picture opens its
// target (a link swapped in since the folder was searched may lead anywhere).
std::FILE* OpenPictureFile(const std::string& path);

// The largest file a reader that needs the whole file in memory is given:
// its share of the memory budget, the rest being for decoding.
inline constexpr std::uint64_t kMaxWholeFileBytes = std::uint64_t{256} << 20;

// Reads a whole file into memory; false when it cannot be opened or read, is
// no regular file, or is larger than kMaxWholeFileBytes, with errno saying
// which (EFBIG for the last).
bool LoadFileBytes(const std::string& path, std::vector<std::uint8_t>& out);

// ---- Readers, one per file in this folder ----
bool ReadJpeg(const Source& src, Image& out);
bool ReadGif(const Source& src, Image& out);
bool ReadBmp(const Source& src, Image& out);  // "BM" files and packed DIBs
bool ReadPng(const Source& src, Image& out);
bool ReadTiff(const Source& src, Image& out);
bool ReadEmf(const Source& src, Image& out);
bool ReadWmf(const Source& src, Image& out);
bool ReadEps(const Source& src, Image& out);
bool ReadTga(const Source& src, Image& out);
bool ReadPsd(const Source& src, Image& out);
bool ReadPsp(const Source& src, Image& out);
bool ReadCel(const Source& src, Image& out);
bool ReadPcd(const Source& src, Image& out);
bool ReadPcx(const Source& src, Image& out);
bool ReadNetpbm(const Source& src, Image& out);
bool ReadCut(const Source& src, Image& out);
bool ReadHaloPalette(const Source& src, Image& out);
bool ReadSgi(const Source& src, Image& out);
bool ReadRla(const Source& src, Image& out);
bool ReadWpg(const Source& src, Image& out);
bool ReadArt(const Source& src, Image& out);
bool ReadHzr(const Source& src, Image& out);
bool ReadCur(const Source& src, Image& out);
bool ReadIlbm(const Source& src, Image& out);
bool ReadGem(const Source& src, Image& out);
bool ReadMacPaint(const Source& src, Image& out);
bool ReadMsp(const Source& src, Image& out);
bool ReadSunRaster(const Source& src, Image& out);
bool ReadWebp(const Source& src, Image& out);
bool ReadHeif(const Source& src, Image& out);   // HEIC and AVIF
bool ReadVideo(const Source& src, Image& out);  // a poster frame (video.h)

// Decodes a packed DIB (BITMAPINFOHEADER or BITMAPCOREHEADER, colour table,
// then the bits) as embedded in metafiles and cursors. `bits`, when not empty,
// holds the pixel data separately from the header (metafile records).
bool DecodeDib(std::span<const std::uint8_t> header, std::span<const std::uint8_t> bits,
               Image& out);

}  // namespace formats
