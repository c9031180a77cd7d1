// Small text, path and system helpers. Every search for a separator is
// case-sensitive and finds the first occurrence from the left; an empty
// separator is never found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text after the first separator; empty when there is none.
std::string TextAfter(const std::string& sep, const std::string& text);
// The text before the first separator; empty (not the whole text) when there is none.
std::string TextBefore(const std::string& sep, const std::string& text);
// Non-overlapping occurrences counted from the left; 0 for an empty separator.
std::int32_t CountOccurrences(const std::string& sep, const std::string& text);
// TextAfter applied n times; n <= 0 gives the text unchanged.
std::string TextAfterNth(const std::string& sep, const std::string& text, std::int32_t n);
// Field n (from 0) of the text split at the separator.
std::string NthField(const std::string& sep, const std::string& text, std::int32_t n);
// A name or other outside text as it may be shown on a terminal, in a log
// line or in a page: control characters (\e, \n, \t, \x01, \u009b), line
// separators and bidirectional overrides (\u2028, \u202e), and bytes that
// are not UTF-8 (\xff) are written as escapes, so the text is one line and
// sends no terminal sequence. Other text, backslashes included, is unchanged,
// so escaping twice changes nothing more.
std::string EscapeForDisplay(std::string_view text);
// "#RRGGBB" for a colour with red in its low byte.
std::string ColorToHtml(std::int32_t color);
// The size of the file at path, taken from the file itself; 0 when it is
// missing or not a regular file. Files of 2 GiB and more report their true size.
std::int64_t FileSizeOf(const std::string& path);
// The program's version as major.minor ("0.9" for file version 0.9.0.1817):
// the version the pages name and language files are compared with.
std::string ProgramVersion();
