// The windows as the runs see them: the settings come from the model the
// windows edit, and what a run reports goes to the main window's counters,
// gauge, preview and statistics and to the log window.
#pragma once

#include "generation/Engine.h"
#include "settings/ModelRunSettings.h"

// The settings of a window run: the program's model, the program's version
// and the texts of the interface's language.
ModelRunSettings WindowRunSettings();

class TWindowReporter final : public RunReporter {
 public:
  void SetBusy(bool busy) override;
  bool AbortRequested() override;
  void ProcessEvents() override;
  void ShowCounters(const RunCounters& counters) override;
  void ActionLine(int key, const std::string& subject) override;
  void ErrorLine(int key, const std::string& subject) override;
  void ShowPreview(const formats::Image& thumbnail) override;
  void StartStatistics() override;
  void RecordTick(std::uint32_t ownMs, std::uint32_t runMs) override;
  void UpdateStatistics() override;

  RunCounters last;  // the counters shown last

 private:
  int errorsBefore_ = 0;  // the errors counter when the run started
};

// The two runs driven by the windows; each returns the counters it showed last.
RunCounters GenerateThumbnails();
RunCounters GenerateHtmlPages();
