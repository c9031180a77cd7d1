#include "settings/LogLists.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <map>

#include "i18n/Languages.h"
#include "platform/collate.h"
#include "platform/dialogs.h"
#include "platform/dirsearch.h"
#include "platform/logfile.h"
#include "platform/settingsplace.h"

namespace {

bool SortsBefore(const std::string& a, const std::string& b) {
  return platform::CompareTextLocale(a, b) < 0;
}

}  // namespace

void LogLists::AddAction(const std::string& line) {
  actions_.push_back(line);
  emit ActionAdded(static_cast<int>(actions_.size()) - 1);
}

void LogLists::AddError(const std::string& line) {
  const auto at = std::upper_bound(errors_.begin(), errors_.end(), line, SortsBefore);
  const int row = static_cast<int>(at - errors_.begin());
  errors_.insert(at, line);
  emit ErrorAdded(row);
}

void LogLists::SetActions(std::vector<std::string> lines) {
  actions_ = std::move(lines);
  emit ActionsReplaced();
}

void LogLists::SetErrors(std::vector<std::string> lines) {
  // Equal lines stay in the order given.
  std::stable_sort(lines.begin(), lines.end(), SortsBefore);
  errors_ = std::move(lines);
  emit ErrorsReplaced();
}

void LogLists::Clear() {
  SetActions({});
  SetErrors({});
}

LogLists& ProgramLogs() {
  static LogLists lists;
  return lists;
}

std::string DateTimeText() {
  const QLocale locale = QLocale::system();
  const QDateTime now = QDateTime::currentDateTime();
  QString text = locale.toString(now.date(), QLocale::ShortFormat);
  if (now.time() != QTime(0, 0)) {
    // The long time without the time zone, which the long format may carry.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove('t');
    text += ' ' + now.time().toString(format.trimmed());
  }
  return text.toStdString();
}

void AddActionLine(int key, const std::string& subject) {
  AddActionText(DateTimeText() + ": " + Text(key) + subject);
}

void AddActionText(const std::string& text) { ProgramLogs().AddAction(text); }

void AddErrorLine(int key, const std::string& subject) {
  InsertErrorSorted(DateTimeText() + ": " + Text(key) + subject);
}

void InsertErrorSorted(const std::string& text) { ProgramLogs().AddError(text); }

namespace {

// The log file's path; empty when there is no place to keep logs.
std::string LogPath(const char* name) {
  const std::string folder = platform::SettingsLocation().logFolder;
  return folder.empty() ? std::string() : folder + name;
}

// The lines each log file held when it was read or last saved, so a save
// keeps what other uses of the program wrote meanwhile.
std::map<std::string, std::vector<std::string>>& LoadedLogs() {
  static std::map<std::string, std::vector<std::string>> loaded;
  return loaded;
}

// Reads a log file into the error list or the action list; the lines it
// then holds are those the file held.
void RestoreLog(const char* name, bool errorList) {
  const std::string path = LogPath(name);
  if (path.empty() || !platform::FileExists(path)) return;
  std::vector<std::string> lines;
  if (!ReadLogFile(path, lines)) {
    platform::ShowMessage(
        {"Unable to read " + path, "", platform::Buttons::Ok, platform::Icon::Warning});
    return;
  }
  LogLists& logs = ProgramLogs();
  if (errorList) {
    logs.SetErrors(std::move(lines));
  } else {
    logs.SetActions(std::move(lines));
  }
  LoadedLogs()[path] = errorList ? logs.Errors() : logs.Actions();
}

// Merges the list into its log file; a refusal is added to `refused`.
void SaveLog(const char* name, const std::vector<std::string>& lines, std::string& refused) {
  const std::string path = LogPath(name);
  if (path.empty()) return;
  if (MergeLogFile(path, LoadedLogs()[path], lines)) {
    LoadedLogs()[path] = lines;
  } else {
    refused += (refused.empty() ? "" : "\n") + ("Unable to write to " + path);
  }
}

}  // namespace

void RestoreLogFiles(const Settings& settings) {
  LoadedLogs().clear();
  if (settings.saveErrorLog) RestoreLog("Error.LOG", true);
  if (settings.saveActionLog) RestoreLog("Action.LOG", false);
}

void SaveLogFiles(const Settings& settings) {
  std::string refused;
  // The windows make the log folder at start-up; the command line makes it here.
  const std::string folder = platform::SettingsLocation().logFolder;
  if (!folder.empty() && (settings.saveErrorLog || settings.saveActionLog)) {
    platform::ForceDirectories(folder);
  }
  if (settings.saveErrorLog) SaveLog("Error.LOG", ProgramLogs().Errors(), refused);
  if (settings.saveActionLog) SaveLog("Action.LOG", ProgramLogs().Actions(), refused);
  // One box for every log file refused.
  if (!refused.empty()) {
    platform::ShowMessage({refused, "", platform::Buttons::Ok, platform::Icon::Warning});
  }
}
