// The program's two log lists, the action list (order of addition) and the
// error list (sorted, ignoring case), the log lines the program writes into
// them, and their log files. The log window shows them; the command line
// keeps them without any window. They are used from one thread: the
// interface thread, or the command line's.
#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "settings/Settings.h"

class LogLists : public QObject {
  Q_OBJECT

 public:
  const std::vector<std::string>& Actions() const { return actions_; }
  const std::vector<std::string>& Errors() const { return errors_; }

  void AddAction(const std::string& line);
  // Inserts the line after the lines that sort before it or equal to it.
  void AddError(const std::string& line);
  // Replaces a list; the error lines are sorted once.
  void SetActions(std::vector<std::string> lines);
  void SetErrors(std::vector<std::string> lines);
  void ClearActions() { SetActions({}); }
  void ClearErrors() { SetErrors({}); }
  // Both lists emptied (the windows or the command line start anew).
  void Clear();

 signals:
  void ActionAdded(int row);
  void ErrorAdded(int row);
  void ActionsReplaced();
  void ErrorsReplaced();

 private:
  std::vector<std::string> actions_;
  std::vector<std::string> errors_;
};

// The lists the program writes its log lines into.
LogLists& ProgramLogs();

// The log files: restored at start-up and saved at closing for the lists
// whose option is on. Saving merges the list with what other uses of the
// program wrote meanwhile, and shows one box for every file it could not write.
void RestoreLogFiles(const Settings& settings);
void SaveLogFiles(const Settings& settings);

// The current date and time as the log lines show it: the short date, a
// space and the long time of the user's locale (no time part at midnight).
std::string DateTimeText();

// Adds "<date time>: <text of key><subject>" to the action or error list.
void AddActionLine(int key, const std::string& subject = "");
void AddErrorLine(int key, const std::string& subject);
// Adds a line as it is (the empty separator line).
void AddActionText(const std::string& text);
// Inserts a line into the error list at its sorted place.
void InsertErrorSorted(const std::string& text);
