/*
 * Finds a picture's caption, the date it was taken and whether it carries a GPS position, by
 * letting Exiv2 parse the file's bytes held in memory. ReadPictureInfoFile opens the file and
 * passes a reader to the streaming ReadPictureInfo, which reads only as much as it needs and then
 * hands the bytes to the span ReadPictureInfo. For a JPEG, that is its segments up to the first
 * scan. Exiv2 is set up once per process, before any parse, through SetUpExiv2. Text values go
 * through CleanText and dates through IsoDate. Each entry point resets `out` first.
 */
#include "generation/formats/metadata.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <mutex>
#include <vector>

#include "generation/formats/formats.h"

namespace formats {
namespace {

// Exiv2's XMP toolkit keeps global state: it is set up once, before any
// thread parses, with a lock for the parses that follow.
void XmpLock(void* data, bool lock) {
  // `data` is the mutex that SetUpExiv2 registered along with this callback.
  auto* m = static_cast<std::mutex*>(data);
  if (lock) {
    m->lock();
  } else {
    m->unlock();
  }
}

void SetUpExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Static, so the mutex outlives the call_once lambda and serves every later parse.
    static std::mutex xmpMutex;
    Exiv2::XmpParser::initialize(XmpLock, &xmpMutex);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::enableBMFF(true);
  });
}

// Appends one code point as UTF-8.
void PutUtf8(std::string& out, std::uint32_t c) {
  // Only handles code points below 0x10000. Here it gets single Latin-1 bytes, e.g. 0xE9 becomes
  // 0xC3 0xA9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the valid UTF-8 sequence at text[i], or 0.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  // The lead byte gives the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. Continuation
  // bytes (10xxxxxx) and 0xF8-0xFF give 0.
  const std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
  // 0xC0 and 0xC1 could only start overlong encodings of ASCII. A sequence running past the end of
  // the text is also rejected.
  if (n == 0 || (n == 2 && c < 0xC2) || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// A metadata text as a caption: UTF-8 (bytes that are not are taken as
// Latin-1), control characters and runs of spaces made one space, trimmed,
// and at most 1,000 bytes.
std::string CleanText(const std::string& text) {
  constexpr std::size_t kMaxCaption = 1000;
  std::string out;
  // The size limit is checked before each character, so no character is cut in half.
  for (std::size_t i = 0; i < text.size() && out.size() < kMaxCaption;) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8Length(text, i);
    // A space is added only after a non-space. Leading whitespace is therefore dropped, and any
    // run becomes one space.
    if (c < 0x20 || c == 0x7F || c == ' ') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      ++i;
    } else if (n == 0) {
      PutUtf8(out, c);  // Latin-1
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// What cameras put in ImageDescription when the user wrote nothing.
bool IsPlaceholder(const std::string& text) {
  static const std::array<const char*, 8> kPlaceholders = {"OLYMPUS DIGITAL CAMERA",
                                                           "SONY DSC",
                                                           "DIGITAL CAMERA",
                                                           "Default",
                                                           "KONICA MINOLTA DIGITAL CAMERA",
                                                           "MINOLTA DIGITAL CAMERA",
                                                           "LEAD Technologies Inc. V1.01",
                                                           "Exif_JPEG_PICTURE"};
  // Exact, case-sensitive match against the already cleaned text.
  return std::any_of(kPlaceholders.begin(), kPlaceholders.end(),
                     [&](const char* p) { return text == p; });
}

std::string XmpText(const Exiv2::XmpData& xmp, const Exiv2::XmpKey& key) {
  if (xmp.empty()) return {};
  const auto it = xmp.findKey(key);
  if (it == xmp.end()) return {};
  // For language alternatives, "x-default" is preferred; otherwise the first entry in the map's
  // order is used.
  if (it->typeId() == Exiv2::langAlt) {
    const auto* alt = dynamic_cast<const Exiv2::LangAltValue*>(&it->value());
    if (alt == nullptr || alt->value_.empty()) return {};
    const auto def = alt->value_.find("x-default");
    return CleanText(def != alt->value_.end() ? def->second : alt->value_.begin()->second);
  }
  return CleanText(it->toString());
}

std::string IptcText(const Exiv2::IptcData& iptc, const Exiv2::IptcKey& key) {
  if (iptc.empty()) return {};
  const auto it = iptc.findKey(key);
  return it == iptc.end() ? std::string() : CleanText(it->toString());
}

std::string ExifText(const Exiv2::ExifData& exif, const Exiv2::ExifKey& key) {
  const auto it = exif.findKey(key);
  if (it == exif.end() || it->count() == 0) return {};
  // An ASCII value ends at its first NUL.
  std::string text = it->toString();
  // find gives npos when there is no NUL, so min keeps the whole string.
  text.resize(std::min(text.size(), text.find('\0')));
  return CleanText(text);
}

bool Digits(const std::string& t, std::size_t from, std::size_t n) {
  // When the range would pass the end, false is returned, so callers may index those positions
  // afterwards.
  if (from + n > t.size()) return false;
  return std::all_of(t.begin() + static_cast<long>(from), t.begin() + static_cast<long>(from + n),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYY:MM:DD HH:MM:SS" (EXIF) or "YYYY-MM-DDTHH:MM[:SS]..." (XMP) as
// "YYYY-MM-DDTHH:MM[:SS]"; empty when it is neither, or holds no real date.
std::string IsoDate(const std::string& t) {
  // Example: "2021:07:04 18:30:05" passes the checks and becomes "2021-07-04T18:30:05". The
  // separators at positions 4, 7 and 10 are not checked, so both EXIF and XMP forms pass.
  if (!Digits(t, 0, 4) || !Digits(t, 5, 2) || !Digits(t, 8, 2) || t.size() < 16) return {};
  if (!Digits(t, 11, 2) || !Digits(t, 14, 2) || t[13] != ':') return {};
  const int month = std::stoi(t.substr(5, 2));
  const int day = std::stoi(t.substr(8, 2));
  // Rejects year 0, months outside 1-12, days outside 1-31, hours above 23 and minutes above 59.
  if (std::stoi(t.substr(0, 4)) == 0 || month < 1 || month > 12 || day < 1 || day > 31 ||
      std::stoi(t.substr(11, 2)) > 23 || std::stoi(t.substr(14, 2)) > 59) {
    return {};
  }
  std::string iso =
      t.substr(0, 4) + "-" + t.substr(5, 2) + "-" + t.substr(8, 2) + "T" + t.substr(11, 5);
  // Seconds are kept only when present, two digits and below 60; otherwise the result ends at
  // minutes.
  if (t.size() >= 19 && t[16] == ':' && Digits(t, 17, 2) && std::stoi(t.substr(17, 2)) < 60) {
    iso += t.substr(16, 3);
  }
  return iso;
}

bool HasKey(const Exiv2::ExifData& exif, const Exiv2::ExifKey& key) {
  const auto it = exif.findKey(key);
  return it != exif.end() && it->count() > 0;
}

bool HasKey(const Exiv2::XmpData& xmp, const Exiv2::XmpKey& key) {
  if (xmp.empty()) return false;
  const auto it = xmp.findKey(key);
  // A value that prints as empty counts as absent.
  return it != xmp.end() && !it->toString().empty();
}

// The keys looked up, made once: making one looks its tag up by name.
struct Keys {
  Exiv2::ExifKey description{"Exif.Image.ImageDescription"};
  Exiv2::ExifKey taken{"Exif.Photo.DateTimeOriginal"};
  Exiv2::ExifKey latitude{"Exif.GPSInfo.GPSLatitude"};
  Exiv2::ExifKey longitude{"Exif.GPSInfo.GPSLongitude"};
  Exiv2::XmpKey xmpDescription{"Xmp.dc.description"};
  Exiv2::XmpKey xmpTitle{"Xmp.dc.title"};
  Exiv2::XmpKey xmpTaken{"Xmp.exif.DateTimeOriginal"};
  Exiv2::XmpKey xmpCreated{"Xmp.photoshop.DateCreated"};
  Exiv2::XmpKey xmpLatitude{"Xmp.exif.GPSLatitude"};
  Exiv2::XmpKey xmpLongitude{"Xmp.exif.GPSLongitude"};
  Exiv2::IptcKey caption{"Iptc.Application2.Caption"};
  Exiv2::IptcKey objectName{"Iptc.Application2.ObjectName"};
};

}  // namespace

bool ReadPictureInfo(std::span<const std::uint8_t> data, PictureInfo& out) {
  out = PictureInfo{};
  if (data.empty()) return false;
  SetUpExiv2();
  try {
    // Exiv2 detects the format from the bytes. The failures it throws are caught below.
    auto image = Exiv2::ImageFactory::open(data.data(), static_cast<long>(data.size()));
    if (image.get() == nullptr) return false;
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    const Exiv2::XmpData& xmp = image->xmpData();
    const Exiv2::IptcData& iptc = image->iptcData();
    // Built once, on the first call after SetUpExiv2. C++ makes this static initialization safe
    // across threads.
    static const Keys k;

    std::string description = ExifText(exif, k.description);
    // Clearing a placeholder lets the XMP title or IPTC object name below supply the caption
    // instead.
    if (IsPlaceholder(description)) description.clear();
    // The order is the order of preference: descriptions and captions first, then titles.
    for (const std::string& candidate :
         {XmpText(xmp, k.xmpDescription), IptcText(iptc, k.caption), description,
          XmpText(xmp, k.xmpTitle), IptcText(iptc, k.objectName)}) {
      if (!candidate.empty()) {
        out.caption = candidate;
        break;
      }
    }
    // The first value that IsoDate accepts wins, not merely the first value that is not empty.
    for (const std::string& candidate :
         {ExifText(exif, k.taken), XmpText(xmp, k.xmpTaken), XmpText(xmp, k.xmpCreated)}) {
      out.taken = IsoDate(candidate);
      if (!out.taken.empty()) break;
    }
    // Latitude and longitude must both come from the same block, EXIF or XMP.
    out.located = (HasKey(exif, k.latitude) && HasKey(exif, k.longitude)) ||
                  (HasKey(xmp, k.xmpLatitude) && HasKey(xmp, k.xmpLongitude));
    return true;
  } catch (...) {
    // Exiv2's own errors, and running out of memory on a damaged file.
    out = PictureInfo{};
    return false;
  }
}

bool ReadPictureInfoFile(const std::string& path, PictureInfo& out) {
  out = PictureInfo{};
  // The unique_ptr closes the file on every return.
  std::unique_ptr<FILE, int (*)(FILE*)> f(OpenPictureFile(path), std::fclose);
  if (!f) return false;
  struct stat st {};
  // Empty files and failed fstat calls count as failure.
  if (fstat(fileno(f.get()), &st) != 0 || st.st_size <= 0) return false;
  return ReadPictureInfo(
      static_cast<std::uint64_t>(st.st_size),
      [&](std::uint8_t* into, std::size_t count) { return std::fread(into, 1, count, f.get()); },
      out);
}

bool ReadPictureInfo(std::uint64_t fileSize, const NextBytes& file, PictureInfo& out) {
  out = PictureInfo{};
  if (fileSize == 0) return false;
  // No more than kMaxMetadataBytes is ever read, however large the file.
  const std::size_t size =
      static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kMaxMetadataBytes));
  std::vector<std::uint8_t> bytes;
  // Reads the file up to `n` bytes from its start (at most `size`).
  auto readTo = [&](std::size_t n) {
    n = std::min(n, size);
    if (n <= bytes.size()) return;
    const std::size_t had = bytes.size();
    bytes.resize(n);
    // The buffer shrinks back to what was actually read. Checks against bytes.size() therefore
    // catch truncated files.
    bytes.resize(had + file(bytes.data() + had, n - had));
  };
  constexpr std::size_t kFirstRead = std::size_t{64} << 10;
  readTo(kFirstRead);
  // Anything not starting with a JPEG start marker (FF D8) is read whole, up to the cap.
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
    readTo(size);
    return ReadPictureInfo(bytes, out);
  }
  // A JPEG's metadata precede its picture data: its segments are read up to
  // the header of its first scan, within kJpegMetadataBytes.
  std::size_t at = 2;
  for (;;) {
    readTo(at + 4);
    // Each segment needs its marker and two length bytes. A missing FF means the segment chain is
    // broken, and the loop stops.
    if (at + 4 > bytes.size() || bytes[at] != 0xFF) break;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9) break;                                   // end of the picture
    // TEM, RST0-RST7 and SOI are bare markers without a length field.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      at += 2;
      continue;
    }
    // The big-endian length includes its own two bytes. Example: at = 2 with length 0x0010 gives
    // end = 20.
    const std::size_t end = at + 2 + (std::size_t{bytes[at + 2]} << 8 | bytes[at + 3]);
    // A segment ending past the JPEG cap is not followed. Exiv2 gets the first kJpegMetadataBytes
    // bytes as they are.
    if (end > kJpegMetadataBytes) {
      readTo(kJpegMetadataBytes);
      break;
    }
    readTo(end);
    if (marker == 0xDA) {  // the first scan
      // Keeps the scan header but none of the compressed data after it.
      bytes.resize(std::min(bytes.size(), end));
      break;
    }
    at = end;
  }
  // Covers the loop's other exits, so a JPEG passed on is never longer than kJpegMetadataBytes.
  bytes.resize(std::min(bytes.size(), kJpegMetadataBytes));
  return ReadPictureInfo(bytes, out);
}

}  // namespace formats
