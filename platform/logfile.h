// Log files: one line per entry with CR LF ends, read back with any line end.
// A log file is written beside itself and renamed over, so it is whole or
// as it was; it is kept below kLogFileLimit by moving it to "<name>.1"; and
// saving merges with what other uses of the program wrote meanwhile, under
// a lock on the log folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The size past which a log file is rotated, and the most that is read back.
inline constexpr std::uintmax_t kLogFileLimit = std::uintmax_t{1} << 20;

// Creates or replaces the file with the lines; false when it cannot be
// written (then the file is as it was).
bool WriteLogFile(const std::string& path, const std::vector<std::string>& lines);

// Reads the lines (a CR LF pair, a lone CR or a lone LF ends one; the last
// needs none); false when the file cannot be read. Of a file larger than
// kLogFileLimit only the lines of its last kLogFileLimit bytes are read, so
// start-up takes the same time however long the file grew.
bool ReadLogFile(const std::string& path, std::vector<std::string>& lines);

// Saves a log list whose file held `loaded` when it was read (empty when it
// was not): under the folder's lock, the file keeps what others added
// meanwhile, loses the loaded lines that the list no longer holds (a list
// the user cleared) and gains the list's new lines at its end. When that
// would pass kLogFileLimit, the file becomes "<path>.1" (replacing an older
// one) and a new file holds the list's new lines. False when it cannot be
// written; the file is then as it was.
bool MergeLogFile(const std::string& path, const std::vector<std::string>& loaded,
                  const std::vector<std::string>& lines);
