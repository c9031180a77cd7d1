// Which starts open the windows and which run from the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

TEST(CommandLineArgs, OnlyASessionRestoreStillOpensTheWindows) {
  const struct {
    std::vector<std::string> args;
    bool commandLine;
  } cases[] = {
      {{}, false},
      {{"-session", "1234abcd"}, false},
      {{"--pages"}, true},
      {{"-session", "1234abcd", "--thumbnails"}, true},
      {{"-session"}, true},  // no id: an unknown option, reported as such
      {{"/srv/photos"}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"Galvora"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    EXPECT_EQ(IsCommandLineRun(static_cast<int>(argv.size()), argv.data()), c.commandLine)
        << c.args.size() << " arguments";
  }
}
