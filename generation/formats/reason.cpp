/*
 * Turns a noted reason into the user's text and records reasons on a read's Source. detail::Note
 * keeps only the first reason, so later failures leave the cause in place. WarnReadInPart instead
 * overwrites whatever was noted. SizeOk checks in order: nonpositive sides, the pixel limit, then
 * the buffer budget.
 */
#include "generation/formats/reason.h"

#include "generation/formats/formats.h"

namespace formats {

std::string ReasonText(const Reason& reason, const std::function<std::string(int key)>& text) {
  // Key 0 holds a library's message as its first value, passed through unformatted.
  if (reason.key == 0) return reason.values.empty() ? std::string() : reason.values.front();
  std::string out = text(reason.key);
  if (out.empty()) {
    for (const Why* why : kAllReasons) {
      if (why->key == reason.key) out = why->english;
    }
  }
  // %1 to %9, each as often as the text has it.
  for (std::size_t i = 0; i < reason.values.size() && i < 9; ++i) {
    const std::string mark = "%" + std::to_string(i + 1);
    for (auto at = out.find(mark); at != std::string::npos;
         at = out.find(mark, at + reason.values[i].size())) {
      out.replace(at, mark.size(), reason.values[i]);
    }
  }
  return out;
}

namespace detail {
void Note(const Source& src, Reason reason) {
  // Without a reason slot nothing is kept; a slot already filled keeps its earlier cause.
  if (src.reason != nullptr && src.reason->empty()) *src.reason = std::move(reason);
}
}  // namespace detail

bool FailWithMessage(const Source& src, std::string_view message) {
  // Some libraries end their messages with a new line.
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.remove_suffix(1);
  }
  detail::Note(src, Reason{0, {std::string(message)}});
  return false;
}

void WarnReadInPart(const Source& src, std::int64_t rows, std::int64_t height) {
  // The share rounds down: 37 of 120 rows gives 3700 / 120 = 30.
  if (src.reason == nullptr || height <= 0) return;
  *src.reason = Reason{why::kReadInPart.key, {std::to_string(rows * 100 / height)}};
}

bool SizeOk(const Source& src, std::int64_t w, std::int64_t h, std::uint64_t bytesPerPixel) {
  if (w <= 0 || h <= 0) return Fail(src, why::kNoPixels, w, h);
  if (!DimensionsOk(w, h)) return Fail(src, why::kOverPixelLimit, w, h, kMaxPixels);
  if (!BufferOk(w, h, bytesPerPixel)) {
    return Fail(src, why::kOverMemoryLimit, w, h, kMaxPictureBytes >> 20);
  }
  return true;
}

}  // namespace formats
