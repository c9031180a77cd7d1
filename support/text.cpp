#include "support/text.h"

#include <sys/stat.h>

#include <cstdio>
#include <string_view>

#include "platform/appdir.h"
#include "platform/dirsearch.h"

std::string TextAfter(const std::string& sep, const std::string& text) {
  if (sep.empty()) return {};
  const std::size_t p = text.find(sep);
  return p == std::string::npos ? std::string() : text.substr(p + sep.size());
}

std::string TextBefore(const std::string& sep, const std::string& text) {
  if (sep.empty()) return {};
  const std::size_t p = text.find(sep);
  return p == std::string::npos ? std::string() : text.substr(0, p);
}

namespace {

// The length of the valid UTF-8 sequence at the start of `s` and its code
// point, or 0 (overlong forms, surrogates and values past U+10FFFF are not valid).
std::size_t Utf8Sequence(std::string_view s, char32_t& cp) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  std::size_t n;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(i) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Code points shown as escapes although they are valid: C0 and C1 controls,
// DEL, the line and paragraph separators, and the bidirectional embeddings,
// overrides and isolates that reorder what follows them.
bool Unprintable(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void AppendHex(std::string& out, const char* prefix, std::uint32_t value, int digits) {
  static const char* kHex = "0123456789abcdef";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

}  // namespace

std::string EscapeForDisplay(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t cp = 0;
    const std::size_t n = Utf8Sequence(text, cp);
    if (n == 0) {
      AppendHex(out, "\\x", static_cast<unsigned char>(text.front()), 2);
      text.remove_prefix(1);
      continue;
    }
    if (!Unprintable(cp)) {
      out.append(text.substr(0, n));
    } else if (cp == 0x1B) {
      out += "\\e";
    } else if (cp >= 0x07 && cp <= 0x0D) {
      out += '\\';
      out += "abtnvfr"[cp - 0x07];
    } else if (cp < 0x80) {
      AppendHex(out, "\\x", cp, 2);
    } else {
      AppendHex(out, "\\u", cp, 4);
    }
    text.remove_prefix(n);
  }
  return out;
}

std::int32_t CountOccurrences(const std::string& sep, const std::string& text) {
  if (sep.empty()) return 0;
  std::int32_t n = 0;
  for (std::size_t p = text.find(sep); p != std::string::npos; p = text.find(sep, p + sep.size())) {
    ++n;
  }
  return n;
}

std::string TextAfterNth(const std::string& sep, const std::string& text, std::int32_t n) {
  std::string t = text;
  for (std::int32_t i = 0; i < n; ++i) t = TextAfter(sep, t);
  return t;
}

std::string NthField(const std::string& sep, const std::string& text, std::int32_t n) {
  if (sep.empty()) return {};
  std::string work = text + sep;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::size_t p = work.find(sep);
    if (p == std::string::npos) return {};
    work.erase(0, p + sep.size());
  }
  const std::size_t p = work.find(sep);
  return p == std::string::npos ? std::string() : work.substr(0, p);
}

std::string ColorToHtml(std::int32_t color) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%06X", static_cast<std::uint32_t>(color));
  const std::string h = hex;
  return "#" + h.substr(4, 2) + h.substr(2, 2) + h.substr(0, 2);
}

std::int64_t FileSizeOf(const std::string& path) {
  // The file itself, never a folder search: "*" and "?" are plain characters
  // of a name, and one call costs the same in a folder of any size.
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

std::string ProgramVersion() {
  const std::string version = platform::ProgramFileVersion();
  return TextBefore(".", version) + "." + NthField(".", version, 1);
}
