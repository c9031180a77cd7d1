/*
 * Reads and writes typed settings through the INI file's string access. ReadIniValue tells a
 * missing key by its line-end default, ReadIniInteger passes that text through ParseIniInteger,
 * and the list functions build on both. Lists are capped at kIniListLimit both when read and when
 * written.
 */
#include "settings/IniStore.h"

#include <algorithm>

namespace {
// No value holds a line end, so this default tells a missing key.
constexpr const char* kMissing = "\n";
}  // namespace

std::optional<std::string> ReadIniValue(const platform::IniFile& ini, const std::string& section,
                                        const std::string& key) {
  std::string value = ini.ReadString(section, key, kMissing);
  if (value == kMissing) return std::nullopt;
  return value;
}

bool ParseIniInteger(const std::string& text, std::int32_t& value) {
  const std::string& t = text;
  int base = 10;
  std::size_t start = 0;
  bool negative = false;
  // Hexadecimal takes no sign: "-0x1" takes the sign branch and then fails at the 'x', and "0x"
  // alone also fails at its 'x'.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    start = 2;
  } else if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    start = 1;
  }
  // An empty text or a lone sign has no digits and is refused.
  if (start >= t.size()) return false;
  std::int64_t v = 0;
  for (std::size_t i = start; i < t.size(); ++i) {
    const char c = t[i];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * base + d;
    // The check after each digit keeps the 64-bit sum from overflowing and lets hexadecimal reach
    // 0xFFFFFFFF.
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (base == 16) {
    // Hexadecimal is taken as 32 bits, so "0xFFFFFFFF" gives -1 and "0x80000000" gives INT32_MIN.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return true;
  }
  if (negative) v = -v;
  // Decimal must fit a signed 32-bit value: "-2147483648" is taken, "2147483648" is refused.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

std::optional<std::int32_t> ReadIniInteger(const platform::IniFile& ini, const std::string& section,
                                           const std::string& key) {
  const std::optional<std::string> text = ReadIniValue(ini, section, key);
  std::int32_t v = 0;
  // A key holding no whole number is treated like a missing one.
  if (!text || !ParseIniInteger(*text, v)) return std::nullopt;
  return v;
}

std::vector<std::string> ReadIniList(const platform::IniFile& ini, const std::string& section,
                                     const std::string& countKey, const std::string& itemKey) {
  // A hand-edited count cannot make start-up read for ever.
  const std::int32_t count = std::min(ReadIniInteger(ini, section, countKey).value_or(0),
                                      static_cast<std::int32_t>(kIniListLimit));
  std::vector<std::string> items;
  // A negative count leaves the loop unrun, so the list is empty.
  for (std::int32_t i = 0; i < count; ++i) {
    // Missing item keys read as empty, so the list always has the count's length.
    items.push_back(ini.ReadString(section, itemKey + std::to_string(i), ""));
  }
  return items;
}

void WriteIniList(platform::IniFile& ini, const std::string& section, const std::string& countKey,
                  const std::string& itemKey, const std::vector<std::string>& items) {
  const std::size_t count = std::min(items.size(), kIniListLimit);
  // The capped count is written, so the count matches the item keys written below.
  ini.WriteString(section, countKey, std::to_string(count));
  for (std::size_t i = 0; i < count; ++i) {
    ini.WriteString(section, itemKey + std::to_string(i), items[i]);
  }
}
