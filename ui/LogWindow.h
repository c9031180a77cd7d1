// The log window: the action list (order of addition) and the error list
// (sorted, ignoring case), and the log lines the program writes into them.
#pragma once

#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/logfile.h"
#include "settings/Settings.h"
#include "settings/SettingsModel.h"

class LogWindow : public QWidget {
 public:
  explicit LogWindow(SettingsModel& model);

  QTabWidget* logTabs;
  QWidget* actionsTab;
  QListWidget* actionLog;
  QWidget* errorsTab;
  QListWidget* errorLog;
  QMenu* logPopupMenu;
  QMenu* actionsMenu;
  QAction* clearActionsAction;
  QMenu* errorsMenu;
  QAction* clearErrorsAction;

  void ClearActionsClick() { actionLog->clear(); }
  void ClearErrorsClick() { errorLog->clear(); }
  void ErrorLogMouseMove();
  void FormClose();
};

extern LogWindow* logWindow;

// The log files: restored at start-up and saved at closing for the lists
// whose option is on. Saving shows one box for every file it could not write.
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
void InsertSorted(QListWidget* list, const std::string& text);

// The lines of a list, and replacing them.
std::vector<std::string> ListLines(const QListWidget* list);
void SetListLines(QListWidget* list, const std::vector<std::string>& lines, bool sorted);
