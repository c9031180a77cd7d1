// Log files as several uses of the program share them: saved whole or not
// at all, merged under a lock, rotated past their limit, and read back in a
// time that does not grow with their length.
#include "platform/logfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/app/app_fixture.h"
#include "ui/LogWindow.h"

namespace fs = std::filesystem;

namespace {

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("galvora-logfile-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "Error.LOG").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadLogFile(path_, lines));
    return lines;
  }
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::string path_;
};

// Two uses saving again and again at the same time (two cron runs, a run and
// the window): every line of each ends up in the file once.
TEST_F(LogFileTest, UsesSavingAtOnceLoseNothing) {
  constexpr int kUses = 2, kSaves = 40;
  Write(path_, "before\r\n");
  std::vector<pid_t> children;
  for (int use = 0; use < kUses; ++use) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<std::string> loaded, lines;
      bool ok = ReadLogFile(path_, loaded);
      lines = loaded;
      for (int i = 0; i < kSaves && ok; ++i) {
        lines.push_back("use " + std::to_string(use) + " line " + std::to_string(i));
        ok = MergeLogFile(path_, loaded, lines);
        loaded = lines;
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines.size(), 1u + kUses * kSaves);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
  EXPECT_EQ(lines.front(), "before");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Error.LOG"});
}

// What the list lost since it was loaded (the user cleared it) leaves the
// file; what others added meanwhile stays; the list's new lines come last.
TEST_F(LogFileTest, MergeKeepsOthersLinesAndDropsClearedOnes) {
  Write(path_, "a\r\nb\r\n\r\nc\r\n");
  std::vector<std::string> loaded;
  ASSERT_TRUE(ReadLogFile(path_, loaded));
  // Another use saved meanwhile.
  Write(path_, "a\r\nb\r\n\r\nc\r\nother 1\r\n\r\nother 2\r\n");
  ASSERT_TRUE(MergeLogFile(path_, loaded, {"b", "mine"}));
  EXPECT_EQ(Read(path_), "b\r\nother 1\r\n\r\nother 2\r\nmine\r\n");
  // Not loaded at all (its option was off at start-up): the file's lines stay.
  ASSERT_TRUE(MergeLogFile(path_, {}, {"late"}));
  EXPECT_EQ(Read(path_), "b\r\nother 1\r\n\r\nother 2\r\nmine\r\nlate\r\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Error.LOG"});
}

// A save that cannot be written whole (a full disk, here a file-size limit)
// leaves the old file byte for byte, and no temporary file.
TEST_F(LogFileTest, AFailedSaveLeavesTheFileAsItWas) {
  const std::string old = "2024-05-01 10:00:00: Unable to load the picture: /p/a.jpg\r\n";
  Write(path_, old);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<std::string> lines(200, std::string(60, 'x'));
    _exit(MergeLogFile(path_, {}, lines) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save should fail";
  EXPECT_EQ(Read(path_), old);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Error.LOG"});
}

// Past the limit the file becomes Error.LOG.1 (replacing an older one) and a
// new file holds the new lines; its mode is kept.
TEST_F(LogFileTest, RotatesPastTheLimit) {
  const std::string line(99, 'o');
  std::string full;
  while (full.size() + 101 <= kLogFileLimit) full += line + "\r\n";
  Write(path_, full);
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  Write(path_ + ".1", "oldest\r\n");
  std::vector<std::string> loaded;
  ASSERT_TRUE(ReadLogFile(path_, loaded));
  std::vector<std::string> lines = loaded;
  lines.push_back("new 1");
  ASSERT_TRUE(MergeLogFile(path_, loaded, lines));  // still fits
  EXPECT_EQ(Read(path_), full + "new 1\r\n");
  EXPECT_EQ(Read(path_ + ".1"), "oldest\r\n");
  loaded = lines;
  for (const std::string l : {"new 2", "new 3"}) lines.push_back(l);
  lines.push_back(line);
  ASSERT_TRUE(MergeLogFile(path_, loaded, lines));
  EXPECT_EQ(Read(path_ + ".1"), full + "new 1\r\n");
  EXPECT_EQ(Read(path_), "new 2\r\nnew 3\r\n" + line + "\r\n");
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"Error.LOG", "Error.LOG.1"}));
}

// A file far past the limit (written by an older version, or by hand) is
// read from its last kLogFileLimit bytes, from the first whole line on.
TEST_F(LogFileTest, ALongFileIsReadFromItsEnd) {
  for (const std::string eol : {"\r\n", "\n"}) {
    SCOPED_TRACE(eol.size());
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += "line " + std::to_string(i) + " of the log" + eol;
    Write(path_, bytes + "last, without an end");
    const std::vector<std::string> lines = Lines();
    std::size_t size = 0;
    for (const std::string& l : lines) size += l.size() + eol.size();
    EXPECT_LE(size, kLogFileLimit);
    EXPECT_GT(size, kLogFileLimit - 40);
    const std::string first = lines.front();
    EXPECT_EQ(first.rfind("line ", 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 11), " of the log") << first;
    EXPECT_EQ(lines.back(), "last, without an end");
  }
}

}  // namespace

// Start-up reads only the end of a saved error log that grew long, so it
// takes the same time at 100,000 lines as at 10,000; closing then moves the
// long file to Error.LOG.1.
TEST_F(AppTest, StartUpReadsOnlyTheEndOfALongErrorLog) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) {
    bytes += "01/05/2024 10:00:00: Unable to load the picture: /photos/" + std::to_string(i) +
             ".jpg\r\n";
  }
  WriteFile(ProgramDir() + "Logs/Error.LOG", bytes);
  StartProgram();
  const int count = logWindow->errorLog->count();
  EXPECT_LT(count, 20000);
  EXPECT_GT(count, 1000);
  EXPECT_FALSE(logWindow->errorLog->findItems("/photos/99999.jpg", Qt::MatchEndsWith).isEmpty());
  StopProgram();
  EXPECT_EQ(ReadFile(ProgramDir() + "Logs/Error.LOG.1"), bytes);
  EXPECT_EQ(ReadFile(ProgramDir() + "Logs/Error.LOG"), "");
}
