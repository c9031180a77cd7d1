// What the gallery pages show of a picture's own metadata (EXIF, XMP, IPTC),
// read with Exiv2: a caption, the date it was taken, and whether it holds a
// position. Nothing else of the metadata is kept.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "generation/formats/reader.h"

namespace formats {

struct PictureInfo {
  // UTF-8, on one line, without control characters; empty when there is none.
  std::string caption;
  // "YYYY-MM-DDTHH:MM:SS" (or without seconds); empty when there is none or
  // it is not a date.
  std::string taken;
  // True when the metadata holds a GPS latitude and longitude.
  bool located = false;
};

// Reads the caption, the date and the position of the picture held in `data`
// (JPEG, TIFF, PNG, WebP, HEIF/AVIF, and what else Exiv2 knows). The caption
// is the XMP or IPTC description, else the EXIF ImageDescription (without
// the placeholders cameras write), else the XMP or IPTC title; the date is
// EXIF DateTimeOriginal, else XMP's. False when nothing could be read; never
// throws. Safe to call from several threads at once.
bool ReadPictureInfo(std::span<const std::uint8_t> data, PictureInfo& out);

// The same from a file, opened as the readers open pictures. Only the head of
// a JPEG is read (its metadata precedes the picture data); other files are
// read whole up to kMaxMetadataBytes, and larger ones only that far.
bool ReadPictureInfoFile(const std::string& path, PictureInfo& out);
// The same from a file of `size` bytes already open, read from its start.
bool ReadPictureInfo(std::uint64_t size, const NextBytes& file, PictureInfo& out);

inline constexpr std::size_t kJpegMetadataBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxMetadataBytes = std::size_t{64} << 20;

}  // namespace formats
