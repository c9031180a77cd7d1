// The INI layer: Windows profile semantics, in-place writes, atomic saves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/inifile.h"

namespace fs = std::filesystem;

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("galvora-ini-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    path_ = (dir_ / "test.ini").string();
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  void Write(const std::string& s) { std::ofstream(path_, std::ios::binary) << s; }
  std::string Read() {
    std::ifstream in(path_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path dir_;
  std::string path_;
};

TEST_F(IniTest, ReadsLikeTheProfileFunctions) {
  Write(
      "; comment\r\n[Save]\r\n  Key One  =  spaced value  \r\nquoted=\"  kept  \"\r\n"
      "empty=\r\nhalf=\"open\r\n[save]\r\nkey one=second section\r\n[Other]\r\nx=1");
  platform::IniFile ini(path_);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"SAVE", "key one", "spaced value"},  // sections and keys without regard to case
      {"Save", "quoted", "  kept  "},       // one pair of quotes removed, blanks inside kept
      {"Save", "empty", ""},                // present and empty: not the default
      {"Save", "half", "\"open"},
      {"Save", "missing", "def"},
      {"Nowhere", "x", "def"},
      {"Other", "X", "1"},  // last line without a line end
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.expected) << c.key;
  EXPECT_EQ(platform::IniFile((dir_ / "none.ini").string()).ReadString("a", "b", "d"), "d");
}

TEST_F(IniTest, ValuesAreReadThroughTheLimit) {
  Write("[S]\nlong=" + std::string(5000, 'x') + "\n");
  EXPECT_EQ(platform::IniFile(path_).ReadString("S", "long", "").size(), 2047u);
}

TEST_F(IniTest, WritesInPlaceAndKeepsEveryOtherByte) {
  const std::string original = "; keep me\r\n[A]\r\nk1=old\r\nk2=2\r\n\r\n[B]\nb=1\n";
  Write(original);
  platform::IniFile ini(path_);
  ini.WriteString("a", "K1", "new");
  EXPECT_EQ(Read(), "; keep me\r\n[A]\r\nK1=new\r\nk2=2\r\n\r\n[B]\nb=1\n");
  ini.WriteString("A", "k3", "3");  // a new key goes after the section's last key
  EXPECT_EQ(Read(), "; keep me\r\n[A]\r\nK1=new\r\nk2=2\r\nk3=3\r\n\r\n[B]\nb=1\n");
  ini.WriteString("C", "c", "x");  // a new section goes at the end
  EXPECT_EQ(Read(), "; keep me\r\n[A]\r\nK1=new\r\nk2=2\r\nk3=3\r\n\r\n[B]\nb=1\n[C]\r\nc=x\r\n");
  ini.EraseSection("b");
  EXPECT_EQ(Read(), "; keep me\r\n[A]\r\nK1=new\r\nk2=2\r\nk3=3\r\n\r\n[C]\r\nc=x\r\n");
  ini.EraseSection("missing");
  EXPECT_EQ(ini.ReadString("C", "c", ""), "x");
}

TEST_F(IniTest, BytesOfAnyEncodingSurvive) {
  Write("[A]\r\nlatin=caf\xE9\r\n");  // Windows-1252
  platform::IniFile ini(path_);
  ini.WriteString("A", "utf8", "caf\xC3\xA9");
  EXPECT_EQ(Read(), "[A]\r\nlatin=caf\xE9\r\nutf8=caf\xC3\xA9\r\n");
  EXPECT_EQ(platform::ToUtf8(ini.ReadString("A", "latin", "")), "caf\xC3\xA9");
  EXPECT_EQ(platform::ToUtf8(ini.ReadString("A", "utf8", "")), "caf\xC3\xA9");
}

TEST_F(IniTest, RefusedWriteRaisesAndLeavesTheFileWhole) {
  if (geteuid() == 0) {
    // root writes everywhere; a folder that does not exist refuses all the same.
    platform::IniFile ini((dir_ / "no" / "such.ini").string());
    try {
      ini.WriteString("A", "k", "v");
      FAIL() << "no error";
    } catch (const platform::IniWriteError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + (dir_ / "no" / "such.ini").string());
    }
    return;
  }
  Write("[A]\r\nk=old\r\n");
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  platform::IniFile ini(path_);
  EXPECT_THROW(ini.WriteString("A", "k", "new"), platform::IniWriteError);
  EXPECT_EQ(Read(), "[A]\r\nk=old\r\n");
}

TEST_F(IniTest, SaveLeavesNoTemporaryFile) {
  platform::IniFile ini(path_);
  for (int i = 0; i < 20; ++i) ini.WriteString("S", "k" + std::to_string(i), std::to_string(i));
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(ini.ReadSection("S").size(), 20u);
}

// A held file gets, in one save, exactly the bytes the same requests write
// one by one: for files with each kind of line end, none at the end, no
// file at all, a preamble, duplicate sections, and trailing comments.
TEST_F(IniTest, HeldFileWritesTheSameBytesAsRequestByRequest) {
  struct Request {
    const char* section;
    const char* key;  // nullptr: erase the section
    const char* value;
  };
  const std::vector<Request> requests = {
      {"Save", "a", "1"},     {"SAVE", "B", "2"},    {"New", "x", "y"}, {"save", "A", "3"},
      {"Other", "k", "v"},    {"Gone", nullptr, ""}, {"New", "z", ""},  {"Dup", "d", "first"},
      {"Other", nullptr, ""}, {"Other", "k", "back"}};
  const std::vector<const char*> starts = {
      nullptr,  // no file
      "",
      "; only a comment",
      "[Save]\r\na=0\r\n; trailing "
      "comment\r\n\r\n[Gone]\r\ng=1\r\n[Dup]\r\nd=0\r\n[dup]\r\nd=1\r\n",
      "pre=1\n[Other]\nk=0\n[Save]\nb=0",
      "[Save]\ra=0\r[New]",
  };
  for (const char* start : starts) {
    SCOPED_TRACE(start == nullptr ? "(no file)" : start);
    const std::string one = (dir_ / "one.ini").string(), held = (dir_ / "held.ini").string();
    fs::remove(one);
    fs::remove(held);
    if (start != nullptr) {
      std::ofstream(one, std::ios::binary) << start;
      std::ofstream(held, std::ios::binary) << start;
    }
    platform::IniFile byRequest(one), inOne(held);
    inOne.Hold();
    for (const Request& r : requests) {
      if (r.key == nullptr) {
        byRequest.EraseSection(r.section);
        inOne.EraseSection(r.section);
      } else {
        byRequest.WriteString(r.section, r.key, r.value);
        inOne.WriteString(r.section, r.key, r.value);
      }
      // Reads see the held copy's changes.
      if (r.key != nullptr) {
        EXPECT_EQ(inOne.ReadString(r.section, r.key, "?"), r.value);
      }
      EXPECT_EQ(inOne.ReadSection(r.section), byRequest.ReadSection(r.section));
    }
    EXPECT_EQ(fs::exists(held), start != nullptr);  // nothing written before Flush
    inOne.Flush();
    std::ifstream a(one, std::ios::binary), b(held, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));
  }
}

// A settings file past the limit (a runaway list, a file swapped by mistake)
// is not read: every request gets its default, and no request, held or not,
// writes over it. A file of exactly the limit is still read.
TEST_F(IniTest, FilesPastTheLimitAreNeitherReadNorWritten) {
  const std::string head = "[S]\r\nk=v\r\n;";
  struct Case {
    const char* what;
    std::uintmax_t size;
    bool read;
  } cases[] = {
      {"at the limit", platform::kIniFileLimit, true},
      {"one byte past it", platform::kIniFileLimit + 1, false},
      {"48 MB", std::uintmax_t{48} << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(head);
    fs::resize_file(path_, c.size);  // the rest is one long comment line of zero bytes
    const auto written = fs::last_write_time(path_);
    platform::IniFile ini(path_);
    EXPECT_EQ(ini.TooLarge(), !c.read);
    EXPECT_EQ(ini.ReadString("S", "k", "default"), c.read ? "v" : "default");
    if (c.read) continue;
    ini.WriteString("S", "k", "new");
    ini.EraseSection("S");
    ini.Hold();
    EXPECT_EQ(ini.ReadString("S", "k", "default"), "default");
    ini.WriteString("T", "x", "1");
    ini.Flush();
    EXPECT_EQ(fs::file_size(path_), c.size);
    EXPECT_EQ(fs::last_write_time(path_), written);
    std::ifstream in(path_, std::ios::binary);
    std::string start(head.size(), ' ');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, head);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }
}

// Without a place for settings the store has no file: requests answer their
// defaults and nothing is written, not even beside the working folder.
TEST_F(IniTest, EmptyPathReadsAndWritesNothing) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  platform::IniFile ini("");
  ini.WriteString("S", "k", "v");
  EXPECT_EQ(ini.ReadString("S", "k", "default"), "default");
  ini.Hold();
  ini.WriteString("S", "k", "v");
  ini.Flush();
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_empty(dir_));
}
