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

std::string TempDirectory() { return platform::TempPath(); }

// The folder of the system's own programs and data, the nearest thing to it here.
std::string WindowsDirectory() { return "/usr"; }

std::string ReadRegistryString(const std::string& keyPath, const std::string& valueName,
                               platform::RegistryRoot root,
                               const platform::RegistryReader& registry) {
  std::string v = registry ? registry(root, keyPath, valueName) : std::string();
  const std::size_t zero = v.find('\0');
  if (zero != std::string::npos) v.resize(zero);
  return v;
}

namespace {
std::string TrimSpaces(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}
}  // namespace

std::string WindowsVersionName(const platform::OsVersionInfo& v,
                               const platform::RegistryReader& registry) {
  struct Class {
    const char* name;
    bool nt;
    std::uint32_t expectedBuild;  // 0: any
  };
  static constexpr Class kClasses[] = {{"Unknown Version", false, 0},
                                       {"Windows 95", false, 0},
                                       {"Windows 95 OSR2", false, 0x04000457},
                                       {"Windows 98", false, 0x040A07CE},
                                       {"Windows 98 SE", false, 0x040A08AE},
                                       {"Windows NT3", true, 0},
                                       {"Windows NT4", true, 1381},
                                       {"Windows 2000", true, 2195}};
  const std::string sp = TrimSpaces(v.servicePack);
  int cls = 0;
  if (v.platformId == platform::kPlatformWin9x) {
    if (v.minor == 0) cls = sp == "B" ? 2 : 1;
    if (v.minor == 10) cls = sp == "A" ? 4 : 3;
  } else if (v.platformId == platform::kPlatformNT) {
    if (v.major == 3) cls = 5;
    if (v.major == 4) cls = 6;
    if (v.major == 5) cls = 7;
  }
  if (kClasses[cls].expectedBuild != 0 && v.build != kClasses[cls].expectedBuild) cls = 0;
  std::string name = kClasses[cls].name;
  if (!kClasses[cls].nt) return name;
  const std::string type =
      ReadRegistryString("System\\CurrentControlSet\\Control\\ProductOptions", "ProductType",
                         platform::RegistryRoot::LocalMachine, registry);
  if (EqualsNoCase(type, "WinNT")) {
    name += " WorkStation";
  } else if (EqualsNoCase(type, "ServerNT")) {
    name += " Server";
  } else if (EqualsNoCase(type, "LanmanNT")) {
    name += " AdvancedServer";
  } else {
    name += " Unknown";
  }
  return name + " " + sp;
}

std::string ProgramVersion() {
  const std::string version = platform::ProgramFileVersion();
  return TextBefore(".", version) + "." + NthField(".", version, 1);
}
