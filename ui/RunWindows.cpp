/*
 * Connects the generation engine to the windows. WindowRunSettings builds run settings from the
 * main window's model, and TWindowReporter answers the RunReporter callbacks by writing to the
 * main window and the log. GenerateThumbnails and GenerateHtmlPages each create a fresh reporter
 * per run. Each returns the counters that reporter last showed.
 */
#include "ui/RunWindows.h"

#include <QImage>
#include <QPixmap>

#include "generation/Generation.h"
#include "i18n/Languages.h"
#include "platform/widgets.h"
#include "support/text.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"

ModelRunSettings WindowRunSettings() {
  return ModelRunSettings(mainWindow->Model(), ProgramVersion(), [](int key) { return Text(key); });
}

void TWindowReporter::SetBusy(bool busy) {
  if (busy) {
    // Taken from the label, so this run's errors continue the number already shown; ShowCounters
    // adds them to it.
    errorsBefore_ = CounterValue(mainWindow->errorCountLabel);
    ::SetBusy(true);
    mainWindow->searchAnimation->show();
    mainWindow->searchAnimation->SetActive(true);
    return;
  }
  // Leaving a run stops the animation, hides and resets the gauge and ends the statistics before
  // the busy state is cleared.
  mainWindow->searchAnimation->SetActive(false);
  mainWindow->searchAnimation->hide();
  mainWindow->progressGauge->hide();
  mainWindow->progressGauge->setValue(0);
  EndRunStatistics();
  ::SetBusy(false);
}

bool TWindowReporter::AbortRequested() { return ::AbortRequested; }
void TWindowReporter::ProcessEvents() { platform::ProcessMessages(); }

void TWindowReporter::ShowCounters(const RunCounters& c) {
  // Saved before the labels are drawn; the free functions below return it as the run's result.
  last = c;
  mainWindow->progressGauge->setMaximum(c.total);
  mainWindow->progressGauge->setValue(c.progress);
  mainWindow->progressGauge->show();
  SetCounter(mainWindow->totalCountLabel, c.total);
  SetCounter(mainWindow->writtenCountLabel, c.written);
  SetCounter(mainWindow->handledCountLabel, c.handled);
  // Widened to 64 bits before the run's errors are added.
  SetCounter(mainWindow->errorCountLabel, static_cast<std::int64_t>(errorsBefore_) + c.errors);
}

void TWindowReporter::ActionLine(int key, const std::string& subject) {
  AddActionLine(key, subject);
}

void TWindowReporter::ErrorLine(int key, const std::string& subject) { AddErrorLine(key, subject); }

void TWindowReporter::ShowPreview(const formats::Image& image) {
  // QImage wraps the pixel buffer without copying it, using the image's stride; copy() gives the
  // pixmap pixels of its own, independent of that buffer.
  const QImage view(image.pixels.data(), image.width, image.height,
                    static_cast<qsizetype>(image.Stride()), QImage::Format_RGB888);
  mainWindow->previewImage->setPixmap(QPixmap::fromImage(view.copy()));
}

void TWindowReporter::StartStatistics() { StartRunStatistics(); }

void TWindowReporter::RecordTick(std::uint32_t ownMs, std::uint32_t runMs) {
  ::RecordTick(ownMs, runMs);
}

void TWindowReporter::UpdateStatistics() { ::UpdateStatistics(); }

RunCounters GenerateThumbnails() {
  ModelRunSettings settings = WindowRunSettings();
  TWindowReporter reporter;
  GenerateThumbnails(settings, reporter);
  return reporter.last;
}

RunCounters GenerateHtmlPages() {
  ModelRunSettings settings = WindowRunSettings();
  TWindowReporter reporter;
  GenerateHtmlPages(settings, reporter);
  return reporter.last;
}
