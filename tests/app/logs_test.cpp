// The log window and its files.
#include <filesystem>

#include "app/Startup.h"
#include "platform/logfile.h"
#include "tests/app/app_fixture.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"

namespace fs = std::filesystem;

// Four lines go in out of order. Ignoring case, "a line" comes first and "C line" last, and the
// two b lines fill the middle in an order the test leaves open.
TEST_F(AppTest, ErrorListIsSortedIgnoringCase) {
  StartProgram();
  for (const char* l : {"b line", "C line", "a line", "B line"}) InsertErrorSorted(l);
  const auto lines = ListLines(logWindow->errorLog);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "a line");
  EXPECT_EQ(lines[3], "C line");
}

TEST_F(AppTest, EitherListClearsFromEitherPage) {
  StartProgram();
  InsertErrorSorted("error");
  // The error page is made current first. This shows that the actions clear command empties the
  // action list whichever page is showing, and leaves the error line alone.
  logWindow->logTabs->setCurrentWidget(logWindow->errorsTab);
  logWindow->clearActionsAction->trigger();  // "Actions" > clear, shown on the error page
  EXPECT_EQ(logWindow->actionLog->count(), 0);
  EXPECT_EQ(logWindow->errorLog->count(), 1);
  logWindow->clearErrorsAction->trigger();
  EXPECT_EQ(logWindow->errorLog->count(), 0);
}

TEST_F(AppTest, LogFilesRoundTripAndReadAnyLineEnd) {
  StartProgram();
  const std::string path = ProgramDir() + "Logs/test.LOG";
  // Every written line ends with CR LF, the empty one included.
  ASSERT_TRUE(WriteLogFile(path, {"one", "", "three"}));
  EXPECT_EQ(ReadFile(path), "one\r\n\r\nthree\r\n");
  // A lone CR, a lone LF and CR LF each end a line, and the final "d" counts even with no
  // terminator, so this text reads back as five lines.
  WriteFile(path, "a\rb\nc\r\n\r\nd");
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadLogFile(path, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "", "d"}));
  ASSERT_TRUE(WriteLogFile(path, {}));
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(AppTest, SavedErrorLogIsRestoredSorted) {
  // Both files exist before startup. Startup reads the error file and sorts it ignoring case, so
  // "Alpha" lands before "beta".
  WriteFile(ProgramDir() + "Logs/Error.LOG", "zeta\r\nAlpha\r\nbeta\r\n");
  WriteFile(ProgramDir() + "Logs/Action.LOG", "kept out\r\n");
  StartProgram();
  EXPECT_EQ(ListLines(logWindow->errorLog), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  // The action list's option is off by default: its file is not read.
  EXPECT_EQ(logWindow->actionLog->count(), 1);
}

TEST_F(AppTest, AnUnwritableLogIsReportedAndTheProgramCloses) {
  StartProgram();
  optionsWindow->saveActionLogBox->setChecked(true);
  fs::remove_all(dir_ / "Logs");
  // A folder at each log path makes both writes fail when the main window closes.
  fs::create_directories(dir_ / "Logs" / "Error.LOG");  // folders in the way
  fs::create_directories(dir_ / "Logs" / "Action.LOG");
  // Messages from startup are dropped so that only what closing reports is counted.
  messages_.clear();
  mainWindow->close();
  // One box names both files.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find("Error.LOG"), std::string::npos);
  EXPECT_NE(messages_[0].text.find("Action.LOG"), std::string::npos);
  // The settings file is still written although both logs failed.
  EXPECT_TRUE(fs::exists(dir_ / "Galvora.ini"));
  EXPECT_TRUE(TerminateRequested());
}
