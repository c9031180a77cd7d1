/*
 * Switches the program between running and idle and shows a run's progress on the main form.
 * Counters live as label text, read back through CounterValue. StartRunStatistics clears a 20-slot
 * ring of run durations and stores the start tick in Tick4. RecordTick fills the ring, and
 * UpdateStatistics derives the average, remaining time, elapsed time and rate from the ring and
 * that tick.
 */
#include "ui/Procedures.h"

#include <QApplication>

#include "platform/ticks.h"
#include "settings/Options.h"
#include "ui/Unit1.h"

bool AbortRequested = false;
RunStatistics Statistics;

void SetBusy(bool busy) {
  // The abort flag is cleared both on entering and on leaving the busy state.
  AbortRequested = false;
  if (busy) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    OptionsForm->Button9->setEnabled(false);
    OptionsForm->Button13->setEnabled(false);
  } else {
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    // The two buttons are re-enabled only when CheckBox8 is checked.
    if (OptionsForm->CheckBox8->isChecked()) {
      OptionsForm->Button9->setEnabled(true);
      OptionsForm->Button13->setEnabled(true);
    }
  }
  Form1->ButtonCancel->setVisible(busy);
  OptionsForm->CheckBox8->setEnabled(!busy);
  Form1->CloseButton->setVisible(!busy);
  Form1->GeneThumbnailsBTN->setEnabled(!busy);
  Form1->GeneHTMLBTN->setEnabled(!busy);
  if (!busy) Form1->RunEnded();
}

// SetBusy hides CloseButton while busy, so its visibility is the busy state.
bool IsBusy() { return Form1->CloseButton->isHidden(); }

std::int32_t CounterValue(const QLabel* counter) {
  bool ok = false;
  const int v = counter->text().toInt(&ok);
  // Text that is not a number reads as 0.
  return ok ? v : 0;
}

void SetCounter(QLabel* counter, std::int64_t value) { counter->setText(QString::number(value)); }

void IncrementCounter(QLabel* counter) {
  SetCounter(counter, static_cast<std::int64_t>(CounterValue(counter)) + 1);
}

void StartRunStatistics() {
  Statistics.ringIndex = 1;
  Statistics.ring.fill(0);
  Form1->Tick4->setText(QString::number(platform::GetTickCount()));
}

void RecordTick(std::uint32_t ownMs, std::uint32_t runMs) {
  Statistics.ring[Statistics.ringIndex - 1] = runMs;
  // The index is 1-based and cycles 1..20, writing slot index-1.
  Statistics.ringIndex = Statistics.ringIndex == 20 ? 1 : Statistics.ringIndex + 1;
  Form1->Tick1->setText(QString::number(ownMs));
}

std::string FormatDuration(std::uint32_t ms) {
  const std::uint32_t s = ms / 1000;
  const std::uint32_t hours = s / 3600;
  // Example: 3725000 ms gives s=3725, hours 1, minutes 62-60=2, seconds 3725-3600-120=5, shown as
  // "1 h 2 min 5 s".
  const std::uint32_t minutes = s / 60 - 60 * hours;
  const std::uint32_t seconds = s - 3600 * hours - 60 * minutes;
  return std::to_string(hours) + " h " + std::to_string(minutes) + " min " +
         std::to_string(seconds) + " s";
}

void UpdateStatistics() {
  const std::uint32_t processed = static_cast<std::uint32_t>(CounterValue(Form1->Label8));
  const std::uint32_t total = static_cast<std::uint32_t>(CounterValue(Form1->Label10));
  const std::uint32_t remaining = total - processed;
  std::uint32_t sum = 0;
  for (std::uint32_t d : Statistics.ring) sum += d;
  // Zero-filled unused slots count too, so the average is low until 20 ticks are recorded.
  const std::uint32_t average = sum / 20;
  Form1->Tick5->setText(QString::number(average));
  Form1->Tick3->setText(QString::fromStdString(FormatDuration(average * remaining)));
  bool ok = false;
  const std::uint32_t start = Form1->Tick4->text().toUInt(&ok);
  // If Tick4 cannot be read, elapsed counts from tick 0.
  const std::uint32_t elapsed = platform::GetTickCount() - (ok ? start : 0);
  Form1->Tick2->setText(QString::fromStdString(FormatDuration(elapsed)));
  const std::int32_t handled = CounterValue(Form1->Label8);
  // The +1 keeps the divisor above zero: 30 handled over 2500 ms gives 30/3=10.
  const auto divisor = static_cast<std::int64_t>(elapsed / 1000) + 1;
  Form1->Tick6->setText(QString::number(static_cast<std::int64_t>(handled) / divisor));
}
