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
}  // namespace why

// Every reason, for the check that both language files hold them all.
inline constexpr const Why* kAllReasons[] = {
    &why::kEmpty,      &why::kUnreadable,  &why::kNoReader,       &why::kCutShort,
    &why::kReadInPart, &why::kNoPixels,    &why::kOverPixelLimit, &why::kOverMemoryLimit,
    &why::kDamaged,    &why::kOutOfMemory, &why::kTooLargeWhole,  &why::kReadByContent,
    &why::kReadAs,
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

// True when w × h pixels of `bytesPerPixel` bytes (all the reader's full-size
// buffers together) may be allocated: both sides positive, within the pixel
// limit and within the memory a picture decoded whole may take. Otherwise
// false, with the reason noted for `src`.
bool SizeOk(const Source& src, std::int64_t w, std::int64_t h, std::uint64_t bytesPerPixel);

}  // namespace formats
