// Typed values in an INI file, as the settings file keeps them: texts as they
// are, whole numbers in decimal (read also as "0x" hexadecimal), flags as "1"
// and "0", and lists as a count followed by one key per item.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/inifile.h"

// The value of a key; none when the key (or its section, or the file) is missing.
std::optional<std::string> ReadIniValue(const platform::IniFile& ini, const std::string& section,
                                        const std::string& key);
// Parses a whole number as the settings file holds it: decimal, or "0x" hexadecimal.
bool ParseIniInteger(const std::string& text, std::int32_t& value);
// The whole number of a key; none when the key is missing or holds no whole number.
std::optional<std::int32_t> ReadIniInteger(const platform::IniFile& ini, const std::string& section,
                                           const std::string& key);

// A list: its count under countKey, then one key per item, itemKey followed by
// the index from 0. Reading gives what the count promises (missing items
// empty); both ways a list keeps at most kIniListLimit items.
inline constexpr std::size_t kIniListLimit = 10000;
std::vector<std::string> ReadIniList(const platform::IniFile& ini, const std::string& section,
                                     const std::string& countKey, const std::string& itemKey);
void WriteIniList(platform::IniFile& ini, const std::string& section, const std::string& countKey,
                  const std::string& itemKey, const std::vector<std::string>& items);
