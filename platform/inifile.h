// INI files with the semantics of the Windows profile functions: sections and
// keys matched without regard to case, blanks around keys and values dropped,
// one pair of double quotes around a value removed, values read through a
// 2047-character limit. Every request reads or writes the file at once,
// unless the file is held: then it is read once and written once. A file
// larger than kIniFileLimit is neither read nor written: requests answer
// their defaults and the file stays as it is. An empty path names no file:
// nothing is read or written.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A write the system refused; what() is "Unable to write to <path>".
class IniWriteError : public std::runtime_error {
 public:
  explicit IniWriteError(const std::string& path);
};

inline constexpr std::size_t kIniValueLimit = 2047;
// Settings files are a few kilobytes; past this size a file is refused.
inline constexpr std::uintmax_t kIniFileLimit = std::uintmax_t{4} << 20;

class IniFile {
 public:
  explicit IniFile(std::string path);
  ~IniFile();
  const std::string& FileName() const { return path_; }
  // True when the file is larger than kIniFileLimit, so it is left alone.
  bool TooLarge() const;

  // Reads the file once; until Flush, requests use and change that copy.
  void Hold();
  // Writes the held copy in one save when a request changed it, with the
  // same bytes the requests would have written one by one.
  void Flush();

  // The value of key in section, or `def` when the file, section or key is missing.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  bool SectionExists(const std::string& section) const;
  // The key names of a section, in file order.
  std::vector<std::string> ReadSection(const std::string& section) const;

  // Changes the key in place, or adds it at the end of its section, or adds
  // the section at the end of the file; every other byte stays as it was. The
  // file is written beside and renamed over, so it is never left half-written.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Removes the section with all its keys (nothing when it does not exist).
  void EraseSection(const std::string& section);

  struct Line;
  struct Section;
  struct Document;

 private:
  template <typename F>
  auto Reading(F&& f) const;
  // f changes the document and says whether it did.
  template <typename F>
  void Changing(F&& f);

  std::string path_;
  std::unique_ptr<Document> held_;
  bool changed_ = false;
};

// Decodes bytes that are not valid UTF-8 as Windows-1252, so texts from files
// written in either encoding reach the program as UTF-8.
std::string ToUtf8(const std::string& bytes);

}  // namespace platform
