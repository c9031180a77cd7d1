// Picture types, the readers that bring a picture into a work bitmap, and the
// scaling step of the thumbnail run.
#pragma once

#include <span>
#include <string>

#include "generation/formats/formats.h"
#include "generation/formats/image.h"
#include "generation/formats/reason.h"

// The table of picture types (formats.h): extension, INTERNAL or EXTERNAL,
// description and reader of each.
using TSupportedFile = formats::PictureType;
inline const std::span<const TSupportedFile>& SupportedFiles = formats::kPictureTypes;
// Index of the first of the types added after the original table (WebP, HEIF,
// AVIF, then the videos): ticked in a new installation.
inline constexpr std::size_t kModernTypesFirst = 52;
inline constexpr const char* kInternalText = "INTERNAL";
inline constexpr const char* kExternalText = "EXTERNAL";
// The type list's column headers in the language files: extension, kind,
// description (11800-11802); the descriptions follow, 11803-11849.
inline constexpr int kTypeListHeaderKey = 11800;

// Row 1-63 of the first row whose extension equals the text exactly, or -1.
int FindSupportedFile(const std::string& extension);
bool IsInternalType(const std::string& extension);
bool IsExternalType(const std::string& extension);

// The working bitmap of one picture, one per picture being made. Width and
// Height are the picture's; the pixels may be a reduced copy when a reader
// decoded at a smaller size for a thumbnail (asked through ReduceToWidth and
// KeepRatio).
struct TWorkBitmap {
  int PixelFormat = 24;  // bits per pixel: 8, 24 or 32
  formats::Image Pixels;
  int ReduceToWidth = 0;
  // A web preview's side: the picture is decoded large enough to fit it too.
  int ReduceToFit = 0;
  bool KeepRatio = true;
  // Read as a video (LoadPicture): its thumbnails carry the play mark.
  bool Video = false;

  int Width() const { return Pixels.fullWidth > 0 ? Pixels.fullWidth : Pixels.width; }
  int Height() const { return Pixels.fullHeight > 0 ? Pixels.fullHeight : Pixels.height; }
};

// Loads a picture file into `bitmap` with the reader of the format its first
// bytes show, or, when they show none, of the format its extension's row
// names. False when it cannot be loaded, with `reason` saying why; true with
// `reason` empty, or saying what a picture read in part lacks. `readAs`, when
// given, is set to the format the bytes showed when it is not the one the
// extension names (a PNG named .jpg), else null. Safe to call from several
// threads at once, each with its own bitmap.
bool LoadPicture(const std::string& path, TWorkBitmap& bitmap, formats::Reason& reason,
                 const formats::Format** readAs = nullptr);

// Scales the bitmap in place to `width` (and `height`, or the picture's
// proportion when keepRatio), averaging the pixels under each new pixel.
// Throws std::domain_error for a bitmap of height 0 with keepRatio.
void ResizeBitmap(TWorkBitmap& bitmap, int width, int height, bool keepRatio);
// The height ResizeBitmap gives a w × h picture scaled to `width` with its ratio.
int RatioHeight(int w, int h, int width);
