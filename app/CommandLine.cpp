#include "app/CommandLine.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>

#include "app/Startup.h"
#include "generation/Collection.h"
#include "generation/Generation.h"
#include "generation/Pictures.h"
#include "generation/Rerun.h"
#include "generation/formats/formats.h"
#include "i18n/Languages.h"
#include "platform/appdir.h"
#include "platform/dialogs.h"
#include "platform/stopsignals.h"
#include "platform/userfolders.h"
#include "settings/LogLists.h"
#include "settings/ModelRunSettings.h"
#include "settings/Settings.h"
#include "support/text.h"
#include "ui/RunState.h"
#include "ui/RunStatus.h"

namespace {

// The name the program was started under, for messages and the usage text.
std::string& ProgramName() {
  static std::string name = "galvora";
  return name;
}

// Ranges of the two numeric overrides: those of the Options window's spin edits.
constexpr int kMinWidth = 1, kMaxWidth = 1000;
constexpr int kMinQuality = 1, kMaxQuality = 100;

bool ParseNumber(const std::string& option, const std::string& text, int low, int high,
                 std::optional<int>& value, std::string& error) {
  int v = 0;
  bool ok = !text.empty() && text.size() <= 9 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (ok) {
    v = std::stoi(text);
    ok = v >= low && v <= high;
  }
  if (!ok) {
    error = option + ": '" + text + "' is not a number from " + std::to_string(low) + " to " +
            std::to_string(high);
    return false;
  }
  value = v;
  return true;
}

// "jpg,PNG, .tif" -> {".jpg", ".png", ".tif"}, each one of the supported types.
bool ParseTypes(const std::string& text, std::optional<std::vector<std::string>>& types,
                std::string& error) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string type = text.substr(start, end - start);
    type.erase(0, type.find_first_not_of(" \t"));
    type.erase(type.find_last_not_of(" \t") + 1);
    if (!type.empty()) {
      if (type[0] != '.') type.insert(type.begin(), '.');
      std::transform(type.begin(), type.end(), type.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      const bool known = std::any_of(SupportedFiles.begin(), SupportedFiles.end(),
                                     [&](const TSupportedFile& f) { return type == f.Extension; });
      if (!known) {
        error = "--types: unknown picture type '" + type.substr(1) + "'";
        return false;
      }
      if (std::find(result.begin(), result.end(), type) == result.end()) result.push_back(type);
    }
    start = end + 1;
  }
  if (result.empty()) {
    error = "--types: no picture type given";
    return false;
  }
  types = result;
  return true;
}

bool ParseStyle(const std::string& text, std::optional<bool>& gallery, std::string& error) {
  if (text != "classic" && text != "gallery") {
    error = "--style: '" + text + "' is neither classic nor gallery";
    return false;
  }
  gallery = text == "gallery";
  return true;
}

bool AddFolder(const std::string& arg, std::vector<std::string>& folders, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(arg, ec)) {
    error = "folder not found: " + arg;
    return false;
  }
  std::string folder = fs::absolute(arg, ec).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folders.push_back(folder);
  return true;
}

// ---- The run ----

// Ctrl-C, SIGTERM and SIGHUP ask the run to stop like the Cancel button (the
// pictures in flight are finished and written, the logs saved); a second one
// ends the program at once. A closed standard error only loses the messages.
bool Interrupted() { return platform::StopSignal() != 0; }

// True when the readers of one of the picture types draw text (metafiles,
// and PostScript pictures, whose preview may be a metafile).
bool DrawsText(const std::set<std::string>& types) {
  return std::any_of(types.begin(), types.end(), [](const std::string& type) {
    const formats::PictureType* row = formats::FindPictureType(type);
    return row != nullptr && row->format->Can(formats::kDrawsText);
  });
}

// The saved settings, with the command line's overrides for this run only.
void ApplyOverrides(const CommandLine& line, Settings& s) {
  if (line.folders.size() == 1) {
    s.multipleFolders = false;
    s.folder = line.folders.front();
  } else if (line.folders.size() > 1) {
    s.multipleFolders = true;
    s.folders.clear();
    for (const auto& folder : line.folders) AddPathToList(folder, s.folders);
  }
  if (line.width) s.thumbnailWidth = *line.width;
  if (line.quality) s.quality = *line.quality;
  if (line.updateOnly) s.thumbnailMode = ThumbnailMode::UpdateOnly;
  if (line.recreateAll) s.thumbnailMode = ThumbnailMode::RecreateAll;
  if (line.types) s.pictureTypes = std::set<std::string>(line.types->begin(), line.types->end());
  if (line.gallery) s.galleryStyle = *line.gallery;
  // Nobody sees the preview of a run without windows.
  s.preview = false;
}

// What a run reports, for a terminal: each failure on standard error as it is
// logged, and, when standard error is a terminal, one progress line updated
// in place. The log lines also go to the log lists, which are saved as a
// window run saves them. A dry run's lines (what it would make, make again
// and remove) go to standard output instead, one per file.
class TCommandLineReporter final : public RunReporter {
 public:
  TCommandLineReporter(bool quiet, bool dryRun, const char* what, const char* unit)
      : progress_(!quiet && isatty(STDERR_FILENO) == 1), dryRun_(dryRun), what_(what), unit_(unit) {
    clock_.start();
  }
  ~TCommandLineReporter() override {
    if (shown_) std::fputs("\n", stderr);
  }

  int Failures() const { return failures_; }
  RunCounters last;  // the counters shown last

  // The abort flag is Ctrl-C's; a run that starts after it stops at once.
  void SetBusy(bool) override {}
  bool AbortRequested() override { return Interrupted(); }
  void ProcessEvents() override {}

  void ShowCounters(const RunCounters& c) override {
    last = c;
    if (!progress_) return;
    const double seconds = clock_.elapsed() / 1000.0;
    const double rate = seconds > 0 ? c.handled / seconds : 0;
    std::string text = std::string("\r") + what_ + ": " + std::to_string(c.progress) + "/" +
                       std::to_string(c.total);
    if (c.handled > 0 && rate > 0) {
      char figures[96];
      const auto left = static_cast<std::uint32_t>((c.total - c.progress) / rate * 1000);
      std::snprintf(figures, sizeof figures, ", %.1f %s/s, %s left", rate, unit_,
                    FormatDuration(left).c_str());
      text += figures;
    }
    text += "\033[K";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
  }

  void ActionLine(int key, const std::string& subject) override {
    if (!dryRun_) {
      AddActionLine(key, subject);
      return;
    }
    ClearProgress();
    std::printf("%s%s\n", Text(key).c_str(), subject.c_str());
  }

  void ErrorLine(int key, const std::string& subject) override {
    ++failures_;
    NoticeLine(key, subject);
  }

  // Shown and logged like a failure, but the exit status does not count it.
  void NoticeLine(int key, const std::string& subject) override {
    AddErrorLine(key, subject);
    ClearProgress();
    std::fprintf(stderr, "%s: %s%s\n", ProgramName().c_str(), Text(key).c_str(), subject.c_str());
  }

  // Nobody sees a preview or the statistics labels; the progress line has the speed.
  void ShowPreview(const formats::Image&) override {}
  void StartStatistics() override {}
  void RecordTick(std::uint32_t, std::uint32_t) override {}
  void UpdateStatistics() override {}

 private:
  // Takes the progress line away before a line of text.
  void ClearProgress() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

  const bool progress_;
  const bool dryRun_;
  const char* what_;
  const char* unit_;
  bool shown_ = false;
  int failures_ = 0;
  QElapsedTimer clock_;
};

}  // namespace

bool IsCommandLineRun(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // A session manager restoring the windows starts the program with
    // "-session ID", which the application object takes for itself.
    if (std::string_view(argv[i]) == "-session" && i + 1 < argc) {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  CommandLine& line = parsed.line;
  std::string& error = parsed.error;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      AddFolder(arg, line.folders, error);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const bool takesValue =
        name == "--width" || name == "--quality" || name == "--types" || name == "--style";
    const bool known = takesValue || name == "--thumbnails" || name == "--pages" ||
                       name == "--help" || name == "-h" || name == "--version" || name == "-V" ||
                       name == "--quiet" || name == "-q" || name == "--update-only" ||
                       name == "--recreate-all" || name == "--dry-run" || name == "-n";
    if (!known) {
      error = "unknown option '" + arg + "'";
      break;
    }
    if (takesValue && !value) {
      if (i + 1 >= args.size()) {
        error = "option " + name + " needs a value";
        break;
      }
      value = args[++i];
    } else if (!takesValue && value) {
      error = "option " + name + " takes no value";
      break;
    }
    if (name == "--thumbnails")
      line.thumbnails = true;
    else if (name == "--pages")
      line.pages = true;
    else if (name == "--help" || name == "-h")
      line.help = true;
    else if (name == "--version" || name == "-V")
      line.version = true;
    else if (name == "--quiet" || name == "-q")
      line.quiet = true;
    else if (name == "--update-only")
      line.updateOnly = true;
    else if (name == "--recreate-all")
      line.recreateAll = true;
    else if (name == "--dry-run" || name == "-n")
      line.dryRun = true;
    else if (name == "--width")
      ParseNumber(name, *value, kMinWidth, kMaxWidth, line.width, error);
    else if (name == "--quality")
      ParseNumber(name, *value, kMinQuality, kMaxQuality, line.quality, error);
    else if (name == "--style")
      ParseStyle(*value, line.gallery, error);
    else
      ParseTypes(*value, line.types, error);
  }
  if (!error.empty() || line.help || line.version) return parsed;
  if (line.updateOnly && line.recreateAll) {
    error = "--update-only and --recreate-all exclude each other";
  } else if (!line.thumbnails && !line.pages) {
    error = "nothing to do: give --thumbnails, --pages or both";
  }
  return parsed;
}

std::string UsageText() {
  const std::string& p = ProgramName();
  return "Usage: " + p +
         " --thumbnails|--pages [OPTION...] [FOLDER...]\n"
         "Makes the thumbnails and the HTML index pages of folders of pictures without\n"
         "any window. Settings not given here are those of the Options window.\n"
         "Started without any argument, " +
         p +
         " opens its windows.\n"
         "\n"
         "  --thumbnails      make the thumbnails\n"
         "  --pages           make the HTML pages (after the thumbnails when both are given)\n"
         "  FOLDER...         the folders to handle, with their subfolders (default: the saved "
         "choice)\n"
         "  --width N         thumbnail width in pixels, 1 to 1000\n"
         "  --quality N       thumbnail JPEG quality, 1 to 100\n"
         "  --style STYLE     page style: classic (numbered pages of thumbnails) or gallery\n"
         "                    (web previews, albums and a viewer)\n"
         "  --update-only     make only the thumbnails that are missing or out of date\n"
         "  --recreate-all    make every thumbnail again\n"
         "  -n, --dry-run     list what would be made, remade and removed; write nothing\n"
         "  --types LIST      the picture types to handle, for example jpg,png,tif\n"
         "  -q, --quiet       no progress line\n"
         "  -h, --help        show this text and exit\n"
         "  -V, --version     show the version and exit\n"
         "\n"
         "Examples:\n"
         "  " +
         p +
         " --thumbnails --pages ~/Pictures/Holidays\n"
         "  " +
         p +
         " --thumbnails --pages --style gallery /srv/photos\n"
         "  " +
         p +
         " --thumbnails --width 150 --quality 80 --update-only --types jpg,png /srv/photos\n"
         "\n"
         "Exit status: 0 when everything was made, 1 when a picture or page failed,\n"
         "2 for a usage error, 130, 143 or 129 when stopped by Ctrl-C, SIGTERM or SIGHUP.\n";
}

std::string VersionText() { return "Galvora " + platform::ProgramFileVersion() + "\n"; }

int RunCommandLine(const CommandLine& line, Settings settings) {
  ApplyOverrides(line, settings);
  // No window may ask here: without a folder, or with a saved one that is the
  // whole home folder or the root, the folder must be named on the line.
  const std::vector<std::string> folders = RunFolders(settings);
  std::string problem;
  if (folders.empty()) {
    problem = "no folder to handle: name one, or choose one in the Options window";
  } else if (line.folders.empty()) {
    for (const std::string& folder : folders) {
      if (platform::IsWideFolder(folder)) {
        problem =
            "the saved folder is " + folder + ": name it on the command line to walk all of it";
      }
    }
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), problem.c_str());
    return kExitUsage;
  }
  LoadChosenLanguage(settings);
  // The log lists hold this run's lines; saving adds them to the files.
  ProgramLogs().Clear();
  AddActionLine(11011);
  SettingsModel model(settings);
  ModelRunSettings runSettings(model, ProgramVersion(), [](int key) { return Text(key); });
  TFileList files;
  FileList = &files;
  int failures = 0;
  DryRun dry;
  DryRun* dryRun = line.dryRun ? &dry : nullptr;
  // Said even when quiet, after the run's failures.
  auto say = [](const std::string& text) {
    if (!text.empty()) std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), text.c_str());
  };
  // The files of picture types not ticked, said once: both runs collect the same.
  bool leftOutSaid = false;
  auto sayLeftOut = [&](const RunCounters& last) {
    if (leftOutSaid) return;
    leftOutSaid = true;
    for (const auto& [type, count] : last.leftOut) say(LeftOutText(type, count));
  };
  // Each run's reporter ends its progress line before the run's summary.
  if (line.thumbnails && !Interrupted()) {
    RunCounters last;
    {
      TCommandLineReporter reporter(line.quiet, line.dryRun, "Thumbnails", "pictures");
      GenerateThumbnails(runSettings, reporter, dryRun);
      failures += reporter.Failures();
      last = reporter.last;
    }
    if (last.cutShort > 0) say(CutShortText(last.cutShort));
    sayLeftOut(last);
  }
  if (line.pages && !Interrupted()) {
    RunCounters last;
    {
      TCommandLineReporter reporter(line.quiet, line.dryRun, "Pages", "files");
      GenerateHtmlPages(runSettings, reporter, dryRun);
      failures += reporter.Failures();
      last = reporter.last;
    }
    sayLeftOut(last);
    // The originals may publish where pictures were taken.
    say(LocationSummaryText(last.located, runSettings.LinkOriginals()));
  }
  FileList = nullptr;
  // A dry run leaves the log files as they were too.
  if (!line.dryRun) {
    AddActionLine(11012);
    AddActionText("");
    SaveLogFiles(settings);
  }
  if (Interrupted()) return platform::StopSignalStatus();
  return failures > 0 ? kExitFailures : kExitDone;
}

int CommandLineMain(int argc, char** argv) {
  ProgramName() = std::filesystem::path(argv[0]).filename().string();
  const ParsedCommandLine parsed =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", ProgramName().c_str(), parsed.error.c_str(),
                 ProgramName().c_str());
    return kExitUsage;
  }
  if (parsed.line.help) {
    std::fputs(UsageText().c_str(), stdout);
    return kExitDone;
  }
  if (parsed.line.version) {
    std::fputs(VersionText().c_str(), stdout);
    return kExitDone;
  }
  // Standard error carries progress and failures only; the toolkit's notes
  // (no runtime folder of a server session, ...) are left out.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
      std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), qPrintable(text));
    }
  });
  // Questions a window would ask are answered Ok; their text goes to standard error.
  platform::SetMessageHandler([](const platform::MessageRequest& request) {
    std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), request.text.c_str());
    return platform::Answer::Ok;
  });
  platform::CatchStopSignals();
  Settings settings = ReadProgramSettings();
  // No window is made. Fonts need a GUI application, which draws offscreen
  // and needs no display; only the types drawn with text ask for one.
  int qtArgc = 1;
  std::unique_ptr<QCoreApplication> app;
  const std::set<std::string> types =
      parsed.line.types
          ? std::set<std::string>(parsed.line.types->begin(), parsed.line.types->end())
          : settings.pictureTypes;
  if (DrawsText(types)) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(qtArgc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(qtArgc, argv);
  }
  QCoreApplication::setApplicationName("Galvora");
  return RunCommandLine(parsed.line, std::move(settings));
}
