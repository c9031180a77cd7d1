/*
 * Keeps the main window's busy state and run counters in step with a run, and times the run.
 * EnterRun, ShowRunCounters and LeaveRun bracket a run. EnterRun saves the errors counter in
 * errorsBeforeRun, so each counter update shows the earlier errors plus this run's own. The
 * statistics functions share the global Statistics: StartRunStatistics resets it, and RecordTick
 * fills a twenty-slot ring of durations. UpdateStatistics derives the average, time left and speed
 * from that ring, and EndRunStatistics writes the final elapsed time once.
 */
#include "ui/RunState.h"

#include <QApplication>
#include <QTime>

#include "platform/ticks.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"

std::atomic<bool> AbortRequested = false;
RunStatistics Statistics;

namespace {
int errorsBeforeRun = 0;  // what the errors counter showed when the run started
}  // namespace

void SetBusy(bool busy) {
  // Cleared both when entering and when leaving, so a cancel left over from an earlier run cannot
  // stop the next one.
  AbortRequested = false;
  if (busy) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    optionsWindow->addFolderButton->setEnabled(false);
    optionsWindow->removeFoldersButton->setEnabled(false);
  } else {
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    // The folder buttons come back only while the multiple-folders box is ticked.
    if (optionsWindow->multipleFoldersBox->isChecked()) {
      optionsWindow->addFolderButton->setEnabled(true);
      optionsWindow->removeFoldersButton->setEnabled(true);
    }
  }
  mainWindow->cancelButton->setVisible(busy);
  optionsWindow->multipleFoldersBox->setEnabled(!busy);
  mainWindow->closeButton->setVisible(!busy);
  mainWindow->makeThumbnailsButton->setEnabled(!busy);
  mainWindow->makePagesButton->setEnabled(!busy);
  if (!busy) mainWindow->RunEnded();
}

// SetBusy hides the close button exactly while busy, so its visibility serves as the busy flag.
bool IsBusy() { return mainWindow->closeButton->isHidden(); }

void SetCounter(QLabel* counter, std::int64_t value) { counter->setText(QString::number(value)); }

void EnterRun() {
  errorsBeforeRun = mainWindow->errorsShown;
  SetBusy(true);
  mainWindow->searchAnimation->show();
  mainWindow->searchAnimation->SetActive(true);
}

void ShowRunCounters(const RunCounters& c) {
  mainWindow->progressGauge->setMaximum(c.total);
  mainWindow->progressGauge->setValue(c.progress);
  mainWindow->progressGauge->show();
  SetCounter(mainWindow->totalCountLabel, c.total);
  SetCounter(mainWindow->writtenCountLabel, c.written);
  SetCounter(mainWindow->handledCountLabel, c.handled);
  // errorsShown is what the next EnterRun saves; with 3 errors before the run and 2 in it, the
  // counter shows 5.
  mainWindow->errorsShown = errorsBeforeRun + c.errors;
  SetCounter(mainWindow->errorCountLabel, mainWindow->errorsShown);
}

void LeaveRun(const RunResult& result) {
  ShowRunCounters(result.counters);
  mainWindow->searchAnimation->SetActive(false);
  mainWindow->searchAnimation->hide();
  mainWindow->progressGauge->hide();
  mainWindow->progressGauge->setValue(0);
  EndRunStatistics();
  SetBusy(false);
}

void StartRunStatistics() {
  Statistics.ringIndex = 1;
  Statistics.ring.fill(0);
  Statistics.samples = 0;
  Statistics.startTick = platform::GetTickCount();
  Statistics.running = true;
  mainWindow->startTickLabel->setText(QTime::currentTime().toString("HH:mm:ss"));
}

void EndRunStatistics() {
  // The running flag makes a second call do nothing, so the final elapsed time is written once.
  if (!Statistics.running) return;
  Statistics.running = false;
  // Unsigned subtraction still gives the right difference when the tick count wraps around.
  const std::uint32_t elapsed = platform::GetTickCount() - Statistics.startTick;
  mainWindow->elapsedLabel->setText(QString::fromStdString(FormatDuration(elapsed)));
  mainWindow->remainingLabel->setText(QString::fromStdString(FormatDuration(0)));
}

void RecordTick(std::uint32_t ownMs, std::uint32_t runMs) {
  // ringIndex is 1-based, hence the -1; after slot 20 it wraps to 1 and overwrites the oldest
  // duration, while samples stops growing at 20.
  Statistics.ring[Statistics.ringIndex - 1] = runMs;
  Statistics.ringIndex = Statistics.ringIndex == 20 ? 1 : Statistics.ringIndex + 1;
  if (Statistics.samples < Statistics.ring.size()) ++Statistics.samples;
  mainWindow->lastTimeLabel->setText(QString::number(ownMs));
}

std::string FormatDuration(std::uint32_t ms) {
  const std::uint32_t s = ms / 1000;
  const std::uint32_t hours = s / 3600;
  // For 3725000 ms: s = 3725, hours = 1, minutes = 62 - 60 = 2, seconds = 3725 - 3600 - 120 = 5,
  // giving "1 h 2 min 5 s".
  const std::uint32_t minutes = s / 60 - 60 * hours;
  const std::uint32_t seconds = s - 3600 * hours - 60 * minutes;
  return std::to_string(hours) + " h " + std::to_string(minutes) + " min " +
         std::to_string(seconds) + " s";
}

void UpdateStatistics(int handled, int total) {
  const std::uint32_t remaining = handled < total ? static_cast<std::uint32_t>(total - handled) : 0;
  std::uint32_t sum = 0;
  for (std::uint32_t d : Statistics.ring) sum += d;
  // Unused slots hold zero, so the sum divided by the filled count is the mean of the recorded
  // durations; five samples summing to 500 give 100.
  const std::uint32_t average = Statistics.samples > 0 ? sum / Statistics.samples : 0;
  mainWindow->averageTimeLabel->setText(QString::number(average));
  mainWindow->remainingLabel->setText(QString::fromStdString(FormatDuration(average * remaining)));
  const std::uint32_t elapsed = platform::GetTickCount() - Statistics.startTick;
  mainWindow->elapsedLabel->setText(QString::fromStdString(FormatDuration(elapsed)));
  // The +1 avoids dividing by zero in the first second; 30 handled after 2500 ms gives 30 / (2 +
  // 1) = 10 per second.
  const auto divisor = static_cast<std::int64_t>(elapsed / 1000) + 1;
  mainWindow->speedLabel->setText(QString::number(static_cast<std::int64_t>(handled) / divisor));
}
