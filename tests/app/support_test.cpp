// The text, path and system helpers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/shell.h"
#include "support/text.h"

namespace {

struct SepCase {
  const char* fn;
  const char* sep;
  const char* text;
  int n;
  const char* expected;
};

std::string Apply(const SepCase& c) {
  const std::string f = c.fn;
  if (f == "After") return TextAfter(c.sep, c.text);
  if (f == "Before") return TextBefore(c.sep, c.text);
  if (f == "AfterNth") return TextAfterNth(c.sep, c.text, c.n);
  if (f == "Field") return NthField(c.sep, c.text, c.n);
  return std::to_string(CountOccurrences(c.sep, c.text));
}

TEST(TextHelpers, CutAtSeparators) {
  const SepCase cases[] = {
      {"Before", ".", "abc", 0, ""},  // no separator: empty, not the whole text
      {"After", ".", "abc", 0, ""},
      {"After", ".", "abc.", 0, ""},
      {"After", ".", "a.b.c", 0, "b.c"},
      {"Before", ".", "0.9.0.1817", 0, "0"},
      {"Before", "", "abc", 0, ""},  // an empty separator is never found
      {"Field", ".", "abc", 0, "abc"},
      {"Field", ".", "a..b", 1, ""},
      {"Field", ".", "a..b", 2, "b"},
      {"Field", ".", "a.b", 5, ""},
      {"Field", ".", "a.b", -1, "a"},
      {"Field", ".", "0.9.0.1817", 1, "9"},
      {"Field", ".", "0.9.0.1817", 2, "0"},
      {"Field", "", "a.b", 0, ""},
      {"AfterNth", ".", "a.b.c", 0, "a.b.c"},
      {"AfterNth", ".", "a.b.c", -3, "a.b.c"},
      {"AfterNth", ".", "a.b.c", 2, "c"},
      {"AfterNth", ".", "a.b.c", 3, ""},
      {"AfterNth", ".", "0.9.0.1817", 3, "1817"},
      {"AfterNth", "/", "/photos/Smallprev/", 2, "Smallprev/"},
      {"Count", "", "abc", 0, "0"},
      {"Count", "/", "/a/b.jpg", 0, "2"},
      {"Count", "aa", "aaaa", 0, "2"},
      {"Count", "aa", "aaa", 0, "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Apply(c), c.expected)
        << c.fn << "('" << c.sep << "', '" << c.text << "', " << c.n << ")";
  }
}

TEST(TextHelpers, ColorToHtml) {
  EXPECT_EQ(ColorToHtml(0), "#000000");
  EXPECT_EQ(ColorToHtml(0xFF), "#FF0000");      // red lives in the low byte
  EXPECT_EQ(ColorToHtml(0xFF0000), "#0000FF");  // pure blue
  EXPECT_EQ(ColorToHtml(0xFFFFFF), "#FFFFFF");
  EXPECT_EQ(ColorToHtml(0x123456), "#563412");
  EXPECT_EQ(ColorToHtml(-1), "#FFFFFF");  // eight digits: built from the first six
}

// Names reach terminals, log lines and pages: what could move the cursor,
// clear the screen, set the clipboard, start a new line or reorder the text
// is shown as an escape; every printable name stays as it is.
TEST(TextHelpers, EscapeForDisplay) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"photo 12.jpg", "photo 12.jpg"},
      {"été à la plage.jpg", "été à la plage.jpg"},
      {"日本 🐱.png", "日本 🐱.png"},
      {"a\\b.jpg", "a\\b.jpg"},  // a backslash is a plain character
      {"a\\e.jpg", "a\\e.jpg"},
      {"\x1b[2J\x1b[31mred.jpg", "\\e[2J\\e[31mred.jpg"},  // clear screen, colour
      {"\x1b]52;c;aGk=\x07.jpg", "\\e]52;c;aGk=\\a.jpg"},  // OSC 52: set the clipboard
      {"two\nlines\r.jpg", "two\\nlines\\r.jpg"},
      {"tab\there\bx\v\f.jpg", "tab\\there\\bx\\v\\f.jpg"},
      {std::string("nul\0.jpg", 8), "nul\\x00.jpg"},
      {"del\x7f\x01.jpg", "del\\x7f\\x01.jpg"},
      {"csi\xc2\x9b"
       "2J.jpg",
       "csi\\u009b2J.jpg"},                       // C1 control, valid UTF-8
      {"sep\xe2\x80\xa8.jpg", "sep\\u2028.jpg"},  // line separator
      {"gpj\xe2\x80\xae.exe", "gpj\\u202e.exe"},  // right-to-left override
      {"iso\xe2\x81\xa6.jpg", "iso\\u2066.jpg"},
      {"latin1 \xe9t\xe9.jpg", "latin1 \\xe9t\\xe9.jpg"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"past 10FFFF \xf4\x90\x80\x80", "past 10FFFF \\xf4\\x90\\x80\\x80"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {"cut \xf0\x9f\x90", "cut \\xf0\\x9f\\x90"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeForDisplay(c.in), c.out) << c.out;
    EXPECT_EQ(EscapeForDisplay(c.out), c.out) << "escaping twice: " << c.out;
  }
}

TEST(SystemHelpers, FileSizeOf) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("galvora-size-" + std::to_string(getpid()));
  fs::create_directories(dir);
  EXPECT_EQ(FileSizeOf((dir / "missing.jpg").string()), 0);
  // A sparse file of 3 GiB reports its true size.
  const std::string big = (dir / "big.bin").string();
  const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 3LL << 30), 0);
  close(fd);
  EXPECT_EQ(FileSizeOf(big), 3LL << 30);
  // Names are exact: another case is another file, and "*" and "?" are
  // characters of a name, never a pattern.
  EXPECT_EQ(FileSizeOf((dir / "BIG.BIN").string()), 0);
  std::ofstream(dir / "*.jpg") << std::string(400, 'x');
  std::ofstream(dir / "a.jpg") << std::string(9000, 'x');
  EXPECT_EQ(FileSizeOf((dir / "*.jpg").string()), 400);
  EXPECT_EQ(FileSizeOf((dir / "?.jpg").string()), 0);
  EXPECT_EQ(FileSizeOf(dir.string()), 0);  // a folder is no file
  fs::remove_all(dir);
}

// The system's name for the support mail, from os-release as systemd
// documents it; without one, the kernel's name.
TEST(SystemHelpers, SystemNameFromOsRelease) {
  const std::string folder = testing::TempDir() + "os-release-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const struct {
    std::string file;
    std::string expected;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"# comment\nNAME=Fedora\nVERSION='39 (Workstation Edition)'\n",
       "Fedora 39 (Workstation Edition)"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"\r\n", "Say \"hi\" $HOME"},
      {"PRETTY_NAME=\"\x1b[31mred\"", " [31mred"},
      {"PRETTY_NAME=" + std::string(98, 'x') + "\xc3\xa9\xc3\xa9",
       std::string(98, 'x') + "\xc3\xa9"},
  };
  for (const auto& c : cases) {
    const std::string path = folder + "/os-release";
    std::ofstream(path, std::ios::binary) << c.file;
    EXPECT_EQ(platform::SystemName({path}), c.expected) << c.file;
  }
  // The first file that names the system; none: the kernel.
  std::ofstream(folder + "/empty") << "ID=x\n";
  EXPECT_EQ(platform::SystemName({folder + "/missing", folder + "/os-release"}),
            std::string(98, 'x') + "\xc3\xa9");
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(platform::SystemName({folder + "/empty"}), std::string(u.sysname) + " " + u.release);
  std::filesystem::remove_all(folder);
}

}  // namespace
