/*
 * Builds the log window: two tabs whose lists mirror the program's action and error log lists,
 * kept in step with the settings model and the language. The constructor fills each list once from
 * ProgramLogs, then follows the lists' signals. A single added line is inserted at the row the log
 * list gives, and a replaced list is reloaded whole. The chosen tab is read from and written to
 * the settings' logTab. Closing gives the keyboard back to the main window, which disabled itself
 * when it opened this one.
 */
#include "ui/LogWindow.h"

#include <QContextMenuEvent>
#include <QStringList>
#include <QVBoxLayout>

#include "i18n/Languages.h"
#include "platform/widgets.h"
#include "ui/HelpWindow.h"
#include "ui/Keyboard.h"
#include "ui/MainWindow.h"

LogWindow* logWindow = nullptr;

LogWindow::LogWindow(SettingsModel& model) {
  setWindowTitle("Logs");
  setWindowFlags(Qt::Window);
  resize(460, 300);
  platform::CenterOnScreen(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  logTabs = new QTabWidget(this);
  layout->addWidget(logTabs);

  actionsTab = new QWidget;
  actionLog = new QListWidget(actionsTab);
  actionLog->setStyleSheet("color: blue;");
  (new QVBoxLayout(actionsTab))->addWidget(actionLog);
  errorsTab = new QWidget;
  errorLog = new QListWidget(errorsTab);
  errorLog->setStyleSheet("QListWidget { color: red; background: white; }");
  (new QVBoxLayout(errorsTab))->addWidget(errorLog);
  // Before the main window exists, the tabs get an empty icon.
  const QIcon tabIcon = mainWindow ? mainWindow->appImages.Icon(3) : QIcon();
  logTabs->addTab(actionsTab, tabIcon, QString::fromUtf8("Actions effectuées"));
  logTabs->addTab(errorsTab, tabIcon, QString::fromUtf8("Erreurs reportées"));
  // A stored tab outside the tabs that exist is ignored, so a hand-edited value such as 5 leaves
  // the current tab as it is.
  auto showTab = [this, &model] {
    const int tab = model.Get().logTab;
    if (tab >= 0 && tab < logTabs->count()) logTabs->setCurrentIndex(tab);
  };
  showTab();
  connect(&model, &SettingsModel::Changed, this, showTab);
  // Choosing a tab writes it to the settings. The Changed that follows sets the same index again,
  // which emits nothing, so the two connections do not loop.
  connect(logTabs, &QTabWidget::currentChanged, this,
          [&model](int tab) { model.Update([tab](Settings& s) { s.logTab = tab; }); });

  const auto images = mainWindow ? mainWindow->popupImages : MakePopupImages();
  logPopupMenu = new QMenu(this);
  actionsMenu = logPopupMenu->addMenu(images.Icon(1), QString::fromUtf8("Actions effectuées"));
  clearActionsAction = actionsMenu->addAction(images.Icon(2), "Effacer les logs");
  errorsMenu = logPopupMenu->addMenu(images.Icon(0), QString::fromUtf8("Erreurs reportées"));
  clearErrorsAction = errorsMenu->addAction(images.Icon(2), "Effacer les logs");
  GiveMnemonics(logPopupMenu);
  connect(clearActionsAction, &QAction::triggered, this, [this] { ClearActionsClick(); });
  connect(clearErrorsAction, &QAction::triggered, this, [this] { ClearErrorsClick(); });
  // A right click on either list or on either tab page pops up the same menu at the pointer,
  // mapped from that widget to the screen.
  for (QWidget* w :
       {static_cast<QWidget*>(actionLog), static_cast<QWidget*>(errorLog), actionsTab, errorsTab}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint& p) { logPopupMenu->popup(w->mapToGlobal(p)); });
  }
  platform::OnMouseMove(errorLog, [this] { ErrorLogMouseMove(); });
  platform::OnClose(this, [this] { FormClose(); });

  // The lists show the program's log lists as they change.
  LogLists& logs = ProgramLogs();
  SetListLines(actionLog, logs.Actions());
  SetListLines(errorLog, logs.Errors());
  // The row a signal gives is the new line's index in the log list, so inserting there keeps the
  // widget in the log list's own order.
  connect(&logs, &LogLists::ActionAdded, this, [this, &logs](int row) {
    actionLog->insertItem(row, QString::fromStdString(logs.Actions()[row]));
  });
  connect(&logs, &LogLists::ErrorAdded, this, [this, &logs](int row) {
    errorLog->insertItem(row, QString::fromStdString(logs.Errors()[row]));
  });
  connect(&logs, &LogLists::ActionsReplaced, this,
          [this, &logs] { SetListLines(actionLog, logs.Actions()); });
  connect(&logs, &LogLists::ErrorsReplaced, this,
          [this, &logs] { SetListLines(errorLog, logs.Errors()); });
  CloseOnEscape(this);
  connect(&LanguageChanges(), &LanguageNotifier::Changed, this, [this] { ApplyTexts(); });
}

void LogWindow::ApplyTexts() {
  setWindowTitle(QString::fromStdString(Caption("0500")));
  // Tabs are found by their page, so the captions stay right whatever their order.
  logTabs->setTabText(logTabs->indexOf(errorsTab), QString::fromStdString(Caption("0501")));
  logTabs->setTabText(logTabs->indexOf(actionsTab), QString::fromStdString(Caption("0502")));
  platform::SetCaption(actionsMenu, Caption("30001"));
  platform::SetCaption(clearActionsAction, Caption("30002"));
  platform::SetCaption(errorsMenu, Caption("30101"));
  platform::SetCaption(clearErrorsAction, Caption("30102"));
  // Mnemonics are chosen from the texts, so they are given again after the new captions.
  GiveMnemonics(logPopupMenu);
}

void LogWindow::ErrorLogMouseMove() { ShowHelpTopic(108); }

// LogsActionClick disabled the main window for as long as this window is open.
void LogWindow::FormClose() {
  if (mainWindow) ReturnTo(mainWindow);
}

std::vector<std::string> ListLines(const QListWidget* list) {
  std::vector<std::string> lines;
  lines.reserve(list->count());
  for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
  return lines;
}

// The texts are gathered first, so the list is cleared and refilled in one addItems call.
void SetListLines(QListWidget* list, const std::vector<std::string>& lines) {
  QStringList items;
  items.reserve(static_cast<qsizetype>(lines.size()));
  for (const auto& l : lines) items.push_back(QString::fromStdString(l));
  list->clear();
  list->addItems(items);
}
