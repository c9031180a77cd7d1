/*
 * Decides which folders a run walks, starts runs from the main window and shows one summary line
 * for the last run. StartRun confirms the folders, then runs the generator while watching the
 * cancel button. It builds a RunOutcome from the counter labels and the returned RunCounters, and
 * stores it in LastOutcome, so ShowRunSummary can render it again in the current language.
 * FitRunFolder shares the status line between the summary, the open-page button and the folder
 * text; both ShowRunFolder and ShowRunSummary end by calling it.
 */
#include "ui/RunStatus.h"

#include <algorithm>
#include <optional>

#include "generation/Generation.h"
#include "i18n/Languages.h"
#include "platform/dialogs.h"
#include "platform/dirsearch.h"
#include "platform/userfolders.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"
#include "ui/RunWindows.h"

namespace {

// The text of the singular key for one, of the plural key with the number otherwise.
std::string Counted(int one, int many, int n) {
  // The plural text gets the number filled in; the singular one is used only for exactly one.
  return n == 1 ? Text(one) : Text(many, std::to_string(n));
}

}  // namespace

std::vector<std::string> RunFolders(const Settings& s) {
  // The folder list wins only when it is switched on and non-empty; otherwise the single folder is
  // used, and only if it exists on disk.
  if (s.multipleFolders && !s.folders.empty()) return s.folders;
  if (!s.folder.empty() && platform::DirectoryExists(s.folder)) return {s.folder};
  return {};
}

bool ConfirmRunFolders() {
  SettingsModel& model = mainWindow->Model();
  std::vector<std::string> folders = RunFolders(model.Get());
  if (folders.empty()) {
    // The user is asked only when no folder qualifies; cancelling the choice, or picking a folder
    // that no longer exists, ends without a run.
    const auto chosen = platform::ChooseFolder(Text(11074), platform::HomeFolder(), mainWindow);
    if (!chosen || !platform::DirectoryExists(*chosen)) return false;
    model.Update([&](Settings& s) {
      s.folder = *chosen;
      while (s.folder.size() > 1 && s.folder.back() == '/') s.folder.pop_back();
    });
    // Read again through RunFolders, so the newly chosen folder passes the same checks as a stored
    // one.
    folders = RunFolders(model.Get());
  }
  for (const std::string& folder : folders) {
    // Each folder that IsWideFolder flags needs its own OK; one refusal cancels the whole run.
    if (!platform::IsWideFolder(folder)) continue;
    const platform::Answer a = platform::ShowMessage(
        {Text(11075, folder), "", platform::Buttons::OkCancel, platform::Icon::Warning});
    if (a != platform::Answer::Ok) return false;
  }
  return !folders.empty();
}

std::string RunFolderText(const Settings& s) {
  if (s.multipleFolders && !s.folders.empty()) {
    // The list is counted as it stands, while a single folder is named only if it exists;
    // otherwise text 11073 is shown.
    return Text(11072, std::to_string(s.folders.size()));
  }
  const std::vector<std::string> folders = RunFolders(s);
  return folders.empty() ? Text(11073) : Text(11071, folders.front());
}

namespace {

// What the last run did, shown again in the new language after a switch.
std::optional<RunOutcome>& LastOutcome() {
  // Empty before the first run and while a run is under way, since StartRun resets it.
  static std::optional<RunOutcome> outcome;
  return outcome;
}

// The folder text takes the room the summary and its button leave on the
// status line, shortened in its middle: the summary is never cut.
void FitRunFolder() {
  MainWindow* f = mainWindow;
  // 24 pixels are kept back, and the result is clamped to 60–300; a window of 800 with a 400-pixel
  // summary and a 100-pixel button leaves 276.
  int room = f->width() - 24 - f->summaryLabel->sizeHint().width();
  if (!f->openPageButton->isHidden()) room -= f->openPageButton->sizeHint().width();
  room = std::clamp(room, 60, 300);
  f->runFolderLabel->setFixedWidth(room);
  // The label keeps a margin from the window's edge; the text fits inside it.
  const QMargins margins = f->runFolderLabel->contentsMargins();
  // The tool tip holds the full text; the label shows it cut in the middle to fit the room inside
  // its margins.
  f->runFolderLabel->setText(f->runFolderLabel->fontMetrics().elidedText(
      f->runFolderLabel->toolTip(), Qt::ElideMiddle, room - margins.left() - margins.right()));
}

}  // namespace

void ShowRunFolder() {
  // Returns quietly while either window is still missing.
  if (mainWindow == nullptr || optionsWindow == nullptr) return;
  const QString text = QString::fromStdString(RunFolderText(mainWindow->Model().Get()));
  mainWindow->makeThumbnailsButton->setToolTip(text);
  mainWindow->makePagesButton->setToolTip(text);
  mainWindow->runFolderLabel->setToolTip(text);
  FitRunFolder();
}

std::string LocationSummaryText(int located, bool originalsLinked) {
  if (located <= 0) return {};
  return originalsLinked ? Counted(11307, 11308, located) : Counted(11309, 11310, located);
}

std::string CutShortText(int count) { return Counted(11890, 11891, count); }

std::string LeftOutText(const std::string& type, int count) {
  // Drops one leading dot and upper-cases the ASCII letters, so ".png" becomes "PNG"; the texts
  // receive both this name and the type as given.
  std::string name = type.substr(type.starts_with('.') ? 1 : 0);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return count == 1 ? TextWith(11892, {name, type})
                    : TextWith(11893, {std::to_string(count), name, type});
}

std::vector<std::string> RunSummaryParts(const RunOutcome& outcome) {
  std::vector<std::string> parts{outcome.pages ? Counted(11065, 11066, outcome.written)
                                               : Counted(11063, 11064, outcome.written)};
  if (outcome.failed > 0) parts.push_back(Counted(11067, 11068, outcome.failed));
  if (outcome.cutShort > 0) parts.push_back(CutShortText(outcome.cutShort));
  for (const auto& [type, count] : outcome.leftOut) parts.push_back(LeftOutText(type, count));
  if (outcome.located > 0) {
    parts.push_back(LocationSummaryText(outcome.located, outcome.originalsLinked));
  }
  // A cancelled run wraps only the first part, the written count, in text 11069.
  if (outcome.stopped) parts.front() = Text(11069, parts.front());
  return parts;
}

std::string RunSummaryText(const RunOutcome& outcome) {
  std::string text;
  for (const std::string& part : RunSummaryParts(outcome)) {
    text += (text.empty() ? "" : ", ") + part;
  }
  return text;
}

void StartRun(bool pages) {
  if (!ConfirmRunFolders()) return;
  MainWindow* f = mainWindow;
  // The old summary is cleared before the run, so it is not shown while the new run is under way.
  LastOutcome().reset();
  f->openPageButton->hide();
  ShowRunSummary();
  // The errors counter carries over between runs, so this run's failures are after minus before.
  // Cut-short pictures are counted there too and are subtracted: 4 before, 10 after and 2 cut
  // short give 4 failed.
  const int failedBefore = CounterValue(f->errorCountLabel);
  bool cancelled = false;
  const QMetaObject::Connection watch =
      QObject::connect(f->cancelButton, &QToolButton::clicked, [&cancelled] { cancelled = true; });
  const RunCounters last = pages ? GenerateHtmlPages() : GenerateThumbnails();
  QObject::disconnect(watch);
  RunOutcome outcome;
  outcome.pages = pages;
  outcome.written = CounterValue(f->writtenCountLabel);
  outcome.failed = CounterValue(f->errorCountLabel) - failedBefore - last.cutShort;
  outcome.stopped = cancelled;
  outcome.located = last.located;
  outcome.cutShort = last.cutShort;
  outcome.leftOut = last.leftOut;
  outcome.originalsLinked = WindowRunSettings().LinkOriginals();
  LastOutcome() = outcome;
  // The button is offered only after a page run that produced a first page.
  f->openPageButton->setVisible(pages && !FirstPageOfLastRun().empty());
  ShowRunSummary();
}

void ShowRunSummary() {
  MainWindow* f = mainWindow;
  if (f == nullptr || optionsWindow == nullptr) return;
  f->summaryLabel->setText(LastOutcome() ? QString::fromStdString(RunSummaryText(*LastOutcome()))
                                         : QString());
  // The whole summary, one part a line, where the status line has no room for it.
  std::string parts;
  // The tool tip lists one part per line.
  if (LastOutcome()) {
    for (const std::string& part : RunSummaryParts(*LastOutcome())) {
      parts += (parts.empty() ? "" : "\n") + part;
    }
  }
  f->summaryLabel->setToolTip(QString::fromStdString(parts));
  // Set on every call, so a language switch updates the button too.
  f->openPageButton->setText(QString::fromStdString(Text(11070)));
  FitRunFolder();
}
