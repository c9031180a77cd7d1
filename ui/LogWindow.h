// The log window: it shows the program's log lists, the action list (order
// of addition) and the error list (sorted, ignoring case).
#pragma once

#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QWidget>
#include <string>
#include <vector>

#include "settings/LogLists.h"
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

  void ClearActionsClick() { ProgramLogs().ClearActions(); }
  void ClearErrorsClick() { ProgramLogs().ClearErrors(); }
  void ErrorLogMouseMove();
  // Puts the captions of the language loaded last on the window.
  void ApplyTexts();
  void FormClose();
};

extern LogWindow* logWindow;

// The lines of a list widget, and replacing them.
std::vector<std::string> ListLines(const QListWidget* list);
void SetListLines(QListWidget* list, const std::vector<std::string>& lines);
