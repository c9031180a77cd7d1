// What made a thumbnail or a preview, kept in its JPEG comment: the kind of
// file, the size and modification time of its picture when it was made and a
// short fingerprint of the settings that shape it. No path, nothing of the
// picture's own metadata. A re-run compares it with the picture as it is now
// and the settings in use, from a stat and the file's first bytes, without
// opening the picture. A file whose comment reads as a record is one Galvora
// made: the only kind of file in a thumbnail folder a run ever removes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// A picture as a stat sees it.
struct PictureStamp {
  std::int64_t size = 0;
  // Last modification: seconds since the epoch and the nanoseconds after them.
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  bool operator==(const PictureStamp&) const = default;
};

// The stamp of the file at `path`; nothing when it cannot be read by stat.
std::optional<PictureStamp> StampOf(const std::string& path);

struct ThumbnailRecord {
  std::string kind;  // "thumbnail", "preview"
  PictureStamp picture;
  std::string settings;  // the fingerprint, 8 hex digits
  bool operator==(const ThumbnailRecord&) const = default;
};

// The fingerprint of the settings that shape a file of `kind`, given as
// (name, value) pairs in a fixed order. It changes with the way thumbnails
// are made, so a change there remakes them all.
std::string SettingsFingerprint(std::string_view kind,
                                std::initializer_list<std::pair<std::string_view, int>> settings);
// The fingerprint of a thumbnail made at `width`, keeping the picture's ratio
// or not, at JPEG `quality`.
std::string ThumbnailFingerprint(int width, bool keepRatio, int quality);

// "Galvora thumbnail 1; size 52300; modified 1700000000.123456789; settings 5d1f0a3c"
std::string RecordComment(const ThumbnailRecord& record);
// The record a comment holds; nothing for any other comment.
std::optional<ThumbnailRecord> ParseRecordComment(std::string_view comment);

// Why a file is made again, or not.
enum class Freshness {
  Current,          // made from this picture with these settings: left alone
  Missing,          // no such file
  Unrecorded,       // a file without a record (an older Galvora, or not ours)
  PictureChanged,   // the picture's size or time differs
  SettingsChanged,  // the settings fingerprint or the kind differs
};
// Compares the record in the JPEG at `path` with `wanted`.
Freshness CheckMadeFile(const std::string& path, const ThumbnailRecord& wanted);
