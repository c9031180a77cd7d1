#include "ui/RunWindows.h"

#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <thread>

#include "generation/Generation.h"
#include "i18n/Languages.h"
#include "settings/LogLists.h"
#include "support/text.h"
#include "ui/MainWindow.h"
#include "ui/RunState.h"

namespace {

// Runs `call` on the GUI thread after every call queued before it.
template <typename Call>
void OnGuiThread(Call call) {
  QMetaObject::invokeMethod(mainWindow, std::move(call), Qt::QueuedConnection);
}

// The thread of the window run under way; joinable until its end was handled.
std::thread& RunThread() {
  static std::thread thread;
  return thread;
}

bool underWay = false;

}  // namespace

ModelRunSettings WindowRunSettings() {
  return ModelRunSettings(mainWindow->Model(), ProgramVersion(), [](int key) { return Text(key); });
}

bool TWindowReporter::AbortRequested() { return ::AbortRequested; }

void TWindowReporter::ShowCounters(const RunCounters& c) {
  last_ = c;
  OnGuiThread([c] { ShowRunCounters(c); });
}

void TWindowReporter::ActionLine(int key, const std::string& subject) {
  OnGuiThread([key, subject] { AddActionLine(key, subject); });
}

void TWindowReporter::ErrorLine(int key, const std::string& subject) {
  OnGuiThread([key, subject] { AddErrorLine(key, subject); });
}

void TWindowReporter::ShowPreview(const formats::Image& image) {
  // The pixels are copied here: the run reuses its image at once.
  const QImage view = QImage(image.pixels.data(), image.width, image.height,
                             static_cast<qsizetype>(image.Stride()), QImage::Format_RGB888)
                          .copy();
  OnGuiThread([view] { mainWindow->previewImage->setPixmap(QPixmap::fromImage(view)); });
}

void TWindowReporter::StartStatistics() {
  OnGuiThread([] { StartRunStatistics(); });
}

void TWindowReporter::RecordTick(std::uint32_t ownMs, std::uint32_t runMs) {
  OnGuiThread([ownMs, runMs] { ::RecordTick(ownMs, runMs); });
}

void TWindowReporter::UpdateStatistics() {
  OnGuiThread([c = last_] { ::UpdateStatistics(c.handled, c.total); });
}

void StartWindowRun(bool pages, std::function<void(const RunResult&)> ended) {
  EnterRun();
  underWay = true;
  RunThread() = std::thread([pages, ended = std::move(ended)]() mutable {
    ModelRunSettings settings = WindowRunSettings();
    TWindowReporter reporter;
    RunResult result =
        pages ? GenerateHtmlPages(settings, reporter) : GenerateThumbnails(settings, reporter);
    OnGuiThread([result = std::move(result), ended = std::move(ended)] {
      if (!underWay) return;  // stopped by StopWindowRun
      RunThread().join();
      underWay = false;
      LeaveRun(result);
      if (ended) ended(result);
      mainWindow->RunFinished();
    });
  });
}

bool WindowRunUnderWay() { return underWay; }

void StopWindowRun() {
  if (!RunThread().joinable()) return;
  ::AbortRequested = true;
  RunThread().join();
  underWay = false;
}

namespace {

RunResult RunAndWait(bool pages) {
  RunResult result;
  QEventLoop loop;
  StartWindowRun(pages, [&](const RunResult& r) {
    result = r;
    loop.quit();
  });
  loop.exec();
  return result;
}

}  // namespace

RunResult GenerateThumbnails() { return RunAndWait(false); }
RunResult GenerateHtmlPages() { return RunAndWait(true); }
