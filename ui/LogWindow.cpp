#include "ui/LogWindow.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "i18n/Languages.h"
#include "platform/collate.h"
#include "platform/dialogs.h"
#include "platform/dirsearch.h"
#include "platform/settingsplace.h"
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
  const QIcon tabIcon = mainWindow ? mainWindow->appImages.Icon(3) : QIcon();
  logTabs->addTab(actionsTab, tabIcon, QString::fromUtf8("Actions effectuées"));
  logTabs->addTab(errorsTab, tabIcon, QString::fromUtf8("Erreurs reportées"));
  auto showTab = [this, &model] {
    const int tab = model.Get().logTab;
    if (tab >= 0 && tab < logTabs->count()) logTabs->setCurrentIndex(tab);
  };
  showTab();
  connect(&model, &SettingsModel::Changed, this, showTab);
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
  for (QWidget* w :
       {static_cast<QWidget*>(actionLog), static_cast<QWidget*>(errorLog), actionsTab, errorsTab}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint& p) { logPopupMenu->popup(w->mapToGlobal(p)); });
  }
  platform::OnMouseMove(errorLog, [this] { ErrorLogMouseMove(); });
  platform::OnClose(this, [this] { FormClose(); });
  CloseOnEscape(this);
}

void LogWindow::ErrorLogMouseMove() { ShowHelpTopic(108); }

void LogWindow::FormClose() {
  if (mainWindow) ReturnTo(mainWindow);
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

void AddActionText(const std::string& text) {
  logWindow->actionLog->addItem(QString::fromStdString(text));
}

void AddErrorLine(int key, const std::string& subject) {
  InsertErrorSorted(DateTimeText() + ": " + Text(key) + subject);
}

void InsertErrorSorted(const std::string& text) { InsertSorted(logWindow->errorLog, text); }

void InsertSorted(QListWidget* list, const std::string& text) {
  int lo = 0, hi = list->count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (platform::CompareTextLocale(list->item(mid)->text().toStdString(), text) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  list->insertItem(lo, QString::fromStdString(text));
}

std::vector<std::string> ListLines(const QListWidget* list) {
  std::vector<std::string> lines;
  lines.reserve(list->count());
  for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
  return lines;
}

void SetListLines(QListWidget* list, const std::vector<std::string>& lines, bool sorted) {
  list->clear();
  if (!sorted) {
    for (const auto& l : lines) list->addItem(QString::fromStdString(l));
    return;
  }
  // Sorted once, then added: the order InsertSorted gives, equal lines in
  // file order, without a search and a shift per line.
  std::vector<std::string> ordered = lines;
  std::stable_sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
    return platform::CompareTextLocale(a, b) < 0;
  });
  QStringList items;
  items.reserve(static_cast<qsizetype>(ordered.size()));
  for (const auto& l : ordered) items.push_back(QString::fromStdString(l));
  list->addItems(items);
}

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

void RestoreLog(const char* name, QListWidget* list, bool sorted) {
  const std::string path = LogPath(name);
  if (path.empty() || !platform::FileExists(path)) return;
  std::vector<std::string> lines;
  if (!ReadLogFile(path, lines)) {
    platform::ShowMessage(
        {"Unable to read " + path, "", platform::Buttons::Ok, platform::Icon::Warning});
    return;
  }
  SetListLines(list, lines, sorted);
  LoadedLogs()[path] = ListLines(list);
}

// Merges the list into its log file; a refusal is added to `refused`.
void SaveLog(const char* name, const QListWidget* list, std::string& refused) {
  const std::string path = LogPath(name);
  if (path.empty()) return;
  std::vector<std::string> lines = ListLines(list);
  if (MergeLogFile(path, LoadedLogs()[path], lines)) {
    LoadedLogs()[path] = std::move(lines);
  } else {
    refused += (refused.empty() ? "" : "\n") + ("Unable to write to " + path);
  }
}

}  // namespace

void RestoreLogFiles(const Settings& settings) {
  LoadedLogs().clear();
  if (settings.saveErrorLog) RestoreLog("Error.LOG", logWindow->errorLog, true);
  if (settings.saveActionLog) RestoreLog("Action.LOG", logWindow->actionLog, false);
}

void SaveLogFiles(const Settings& settings) {
  std::string refused;
  if (settings.saveErrorLog) SaveLog("Error.LOG", logWindow->errorLog, refused);
  if (settings.saveActionLog) SaveLog("Action.LOG", logWindow->actionLog, refused);
  // One box for every log file refused.
  if (!refused.empty()) {
    platform::ShowMessage({refused, "", platform::Buttons::Ok, platform::Icon::Warning});
  }
}
