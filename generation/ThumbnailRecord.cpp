/*
 * Writes and reads the JPEG comment that records what made a thumbnail or preview, and checks a
 * made file against the record a run wants. RecordComment builds the text from a ThumbnailRecord,
 * and ParseRecordComment accepts only text in exactly that layout. CheckMadeFile reads a file's
 * comment, parses it and says why it differs, comparing kind and settings before the picture's
 * stamp. SettingsFingerprint hashes the recipe number, the kind and the settings into the eight
 * hex digits a record holds.
 */
#include "generation/ThumbnailRecord.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>

#include "generation/formats/jpeg.h"

namespace {

// Raised whenever a change to the way thumbnails are made (scaling, colour,
// encoder settings) should make every existing one again.
constexpr int kRecipe = 1;

// The version of the comment's layout.
constexpr std::string_view kLayout = " 1; size ";

// Always eight zero-padded lowercase hex digits for any 32-bit value, which is the exact form
// ParseRecordComment requires; for example 0x5d1f0a3c gives "5d1f0a3c".
std::string Hex8(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

// Reads a decimal number at the start of `text` and moves past it.
template <typename Number>
bool TakeNumber(std::string_view& text, Number& value) {
  // On failure from_chars leaves `text` as it was, and a number too large for Number reports
  // result_out_of_range, so it is refused rather than cut short.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool TakeText(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

}  // namespace

std::optional<PictureStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return PictureStamp{static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec),
                      static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
}

std::string SettingsFingerprint(std::string_view kind,
                                std::initializer_list<std::pair<std::string_view, int>> settings) {
  // kRecipe is part of the hashed text, so raising it changes every fingerprint and makes every
  // thumbnail read as SettingsChanged.
  std::string text = "recipe=" + std::to_string(kRecipe) + ";kind=" + std::string(kind);
  for (const auto& [name, value] : settings) {
    text += ";" + std::string(name) + "=" + std::to_string(value);
  }
  // FNV-1a: short, stable across builds and machines.
  std::uint32_t hash = 2166136261u;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return Hex8(hash);
}

std::string ThumbnailFingerprint(int width, bool keepRatio, int quality) {
  return SettingsFingerprint(
      "thumbnail", {{"width", width}, {"ratio", keepRatio ? 1 : 0}, {"quality", quality}});
}

std::string RecordComment(const ThumbnailRecord& record) {
  char modified[40];
  // The nanoseconds are padded to nine digits because the parser demands exactly nine before the
  // next ';'; for example 5 ns gives "1700000000.000000005".
  std::snprintf(modified, sizeof modified, "%lld.%09d",
                static_cast<long long>(record.picture.seconds), record.picture.nanoseconds);
  return "Galvora " + record.kind + std::string(kLayout) + std::to_string(record.picture.size) +
         "; modified " + modified + "; settings " + record.settings;
}

std::optional<ThumbnailRecord> ParseRecordComment(std::string_view text) {
  ThumbnailRecord r;
  if (!TakeText(text, "Galvora ")) return std::nullopt;
  // The kind runs up to the next space; an empty kind, or no space at all, is not a record.
  const std::size_t space = text.find(' ');
  if (space == 0 || space == std::string_view::npos) return std::nullopt;
  r.kind = std::string(text.substr(0, space));
  text.remove_prefix(space);
  // find(';') != 9 demands nine characters after the dot, and the '-' test refuses a negative
  // there; the settings must be exactly eight lowercase hex digits ending the text.
  if (!TakeText(text, kLayout) || !TakeNumber(text, r.picture.size) || r.picture.size < 0 ||
      !TakeText(text, "; modified ") || !TakeNumber(text, r.picture.seconds) ||
      !TakeText(text, ".") || text.find(';') != 9 || text[0] == '-' ||
      !TakeNumber(text, r.picture.nanoseconds) || !TakeText(text, "; settings ") ||
      text.size() != 8 || text.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return std::nullopt;
  }
  r.settings = std::string(text);
  return r;
}

Freshness CheckMadeFile(const std::string& path, const ThumbnailRecord& wanted) {
  std::string comment;
  // A comment that cannot be read gives Unrecorded when the file exists and Missing when stat
  // fails.
  if (!formats::ReadJpegComment(path, comment)) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? Freshness::Unrecorded : Freshness::Missing;
  }
  const std::optional<ThumbnailRecord> found = ParseRecordComment(comment);
  if (!found) return Freshness::Unrecorded;
  // Kind and settings are checked first, so a file with other settings and an older picture
  // reports SettingsChanged.
  if (found->kind != wanted.kind || found->settings != wanted.settings) {
    return Freshness::SettingsChanged;
  }
  if (found->picture != wanted.picture) return Freshness::PictureChanged;
  return Freshness::Current;
}
