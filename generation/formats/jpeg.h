// JPEG pieces beyond the reader: the stored size of a JPEG file (for pages
// that show thumbnails) and the thumbnail encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "generation/formats/image.h"
#include "generation/formats/reader.h"

namespace formats {

// Reads only the header of the JPEG file at `path`: true with the size stored
// in its frame header (no EXIF rotation applied), false when the file cannot
// be opened or is not a JPEG.
bool ReadJpegSize(const std::string& path, int& width, int& height);
// The same from a file already open, read from its start only as far as the
// header goes.
bool ReadJpegSize(const NextBytes& file, int& width, int& height);

// Encodes a three-channel picture as a progressive JPEG at `quality` (1-100),
// every other setting at the codec's defaults, into the open stream `file`. A
// `comment` that is not empty is stored in a COM segment right after the JFIF
// header (ReadJpegComment finds it there). False, with a short reason in
// `error` when it is not null, on any failure (when the stream's error flag is
// set, writing failed).
bool WriteJpeg(const Image& rgb, int quality, std::FILE* file, std::string* error,
               std::string_view comment = {});
// The same into the file at `path`, written whole or not at all (a failure
// never leaves a half-written file).
bool WriteJpegFile(const Image& rgb, int quality, const std::string& path, std::string* error,
                   std::string_view comment = {});

// The longest comment WriteJpeg stores, and how many bytes of a file
// ReadJpegComment reads.
inline constexpr std::size_t kMaxComment = 255;
inline constexpr std::size_t kCommentHead = 512;
// Reads the first kCommentHead bytes of the JPEG file at `path`: true with the
// first COM segment found among the segments before the frame header, whole
// within those bytes; false when there is none, or the file cannot be opened,
// is no regular file or is not a JPEG.
bool ReadJpegComment(const std::string& path, std::string& comment);
// The same from a file's first bytes already read.
bool FindJpegComment(std::span<const std::uint8_t> head, std::string& comment);

// The EXIF orientation (1-8) stored in a JPEG's APP1 segment, or 1 when there
// is none or it is unreadable. `app1` is the segment's payload ("Exif\0\0"...).
int ExifOrientation(std::span<const std::uint8_t> app1);
// The same from a bare EXIF block (its TIFF structure, as PNG eXIf and WebP
// EXIF chunks hold it); a leading "Exif\0\0" is accepted too.
int ExifBlockOrientation(std::span<const std::uint8_t> exif);

}  // namespace formats
