// The command line: thumbnails and pages made without any window, for scripts
// and servers, with the settings the windows use and a few overrides.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Exit statuses of a command-line run.
inline constexpr int kExitDone = 0;      // everything was made
inline constexpr int kExitFailures = 1;  // at least one picture or page failed
inline constexpr int kExitUsage = 2;     // unknown option, bad number, missing folder
// 128 + the signal (130, 143, 129) when Ctrl-C, SIGTERM or SIGHUP cancelled the run.

// What the command line asks for. Unset overrides keep the saved setting.
struct CommandLine {
  bool thumbnails = false;
  bool pages = false;
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool updateOnly = false;
  bool recreateAll = false;
  bool dryRun = false;  // list what would be made, made again and removed; write nothing
  std::optional<int> width;
  std::optional<int> quality;
  std::optional<bool> gallery;                    // --style gallery (true) or classic (false)
  std::optional<std::vector<std::string>> types;  // extensions with the dot, lower case
  std::vector<std::string> folders;               // absolute, without trailing separator
};

struct ParsedCommandLine {
  CommandLine line;
  std::string error;  // one line naming the problem; empty when the line is usable
};

// True when the program was started with any argument but a session manager's
// "-session ID": it then runs without windows.
bool IsCommandLineRun(int argc, char** argv);
// Reads the arguments (without the program name). Folders are checked to exist
// and made absolute; numbers and types are checked against their ranges.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);
// The --help text: every option on one line, and two examples.
std::string UsageText();
// The --version text.
std::string VersionText();

// Makes what the line asks for (thumbnails first, then pages) with the
// program's runs; needs the application object. Returns the exit status.
int RunCommandLine(const CommandLine& line);

// The whole command-line program: parse, help, version, run. Sets Qt's
// offscreen platform itself before creating the application object.
int CommandLineMain(int argc, char** argv);
