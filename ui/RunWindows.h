// The windows as the runs see them: the settings come from the model the
// windows edit, and what a run reports goes to the main window's counters,
// gauge, preview and statistics and to the log window. A window run runs on
// a thread of its own; what it reports reaches the windows as calls queued
// on the GUI thread, in the order the run made them.
#pragma once

#include <functional>

#include "generation/Engine.h"
#include "settings/ModelRunSettings.h"

// The settings of a window run: the program's model, the program's version
// and the texts of the interface's language.
ModelRunSettings WindowRunSettings();

// Called on the run's thread; queues what it is told for the windows.
class TWindowReporter final : public RunReporter {
 public:
  // The windows enter the busy state before the run starts and leave it when
  // its result arrives.
  void SetBusy(bool) override {}
  bool AbortRequested() override;
  void ShowCounters(const RunCounters& counters) override;
  void ActionLine(int key, const std::string& subject) override;
  void ErrorLine(int key, const std::string& subject) override;
  void ShowPreview(const formats::Image& thumbnail) override;
  void StartStatistics() override;
  void RecordTick(std::uint32_t ownMs, std::uint32_t runMs) override;
  void UpdateStatistics() override;

 private:
  RunCounters last_;  // the counters shown last
};

// Enters the busy state and starts the thumbnail run (`pages` false) or the
// page run on a thread of its own; returns at once. `ended` is called on the
// GUI thread with what the run did, once everything it reported is shown and
// the busy state is left; then the program ends if the main window was
// closed during the run.
void StartWindowRun(bool pages, std::function<void(const RunResult&)> ended);
// True from StartWindowRun until its run has ended.
bool WindowRunUnderWay();
// Asks a run under way to stop as Cancel does and waits for its thread; what
// it still reports is dropped (the program is ending).
void StopWindowRun();

// Runs one of the two runs as the windows do and handles the GUI's events
// until it has ended; returns what it did (tests, the screenshot tool).
RunResult GenerateThumbnails();
RunResult GenerateHtmlPages();
