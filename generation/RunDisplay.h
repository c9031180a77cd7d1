// What the two runs share: the counters they show, at most every 50 ms, and
// the end of a run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "generation/Collection.h"
#include "generation/Engine.h"
#include "platform/ticks.h"
#include "support/text.h"

// Log texts of what a run cannot read or write, or leaves out.
inline constexpr int kUnreadableText = 11040;             // a file or folder, "(why)" after it
inline constexpr int kOutsideLinkText = 11041;            // a linked folder out of the tree
inline constexpr int kCannotWriteThumbnailsText = 11043;  // "<folder>: <why>"
inline constexpr int kCannotWritePagesText = 11044;       // "<folder>: <why>"
inline constexpr int kLinkedThumbnailFolderText = 11045;  // not written nor read through
inline constexpr int kOutsideFileLinkText = 11046;        // a linked file out of the tree
inline constexpr int kCannotWriteThumbnailText = 11047;   // "<file>: <why>"
inline constexpr int kCannotWritePageText = 11048;        // "<file>: <why>"
inline constexpr int kReadInPartText = 11894;             // a picture, "(why)" after it

// The folder of a path, with its "/", and the file name after it.
inline std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
inline std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }
// A folder as messages name it: without its last "/" (but "/" itself).
inline std::string MessageFolder(const std::string& folder) {
  return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

// What a run shows: the counters, kept here and handed to the reporter at
// most every 50 ms, so a run of small pictures is not spent repainting. The
// last values are shown when the run ends.
class RunDisplay {
 public:
  static constexpr std::uint32_t kInterval = 50;

  RunDisplay(RunReporter& reporter, int total, int errors, std::map<std::string, int> leftOut = {})
      : reporter_(reporter) {
    counters.total = total;
    counters.errors = errors;
    counters.leftOut = std::move(leftOut);
    Show();
  }
  // Shows the figures when the last showing is 50 ms old; true when it did.
  bool Refresh() {
    if (platform::GetTickCount() - shown_ < kInterval) return false;
    Show();
    return true;
  }
  void Show() {
    shown_ = platform::GetTickCount();
    reporter_.ShowCounters(counters);
    if (preview_) {
      reporter_.ShowPreview(*preview_);
      preview_.reset();
    }
  }
  void SetPreview(formats::Image image) {
    preview_ = std::make_unique<formats::Image>(std::move(image));
  }
  void Error(int key, const std::string& subject) {
    ++counters.errors;
    reporter_.ErrorLine(key, subject);
  }

  RunCounters counters;

 private:
  RunReporter& reporter_;
  std::uint32_t shown_ = 0;
  std::unique_ptr<formats::Image> preview_;
};

// What a run reports, passed on with the subjects of its log lines shown
// escaped (EscapeForDisplay): a name written by whoever can create files in
// a picture folder never sends a terminal sequence nor starts a second log
// line. Each run reports through one.
class EscapingReporter final : public RunReporter {
 public:
  explicit EscapingReporter(RunReporter& shown) : shown_(shown) {}
  void SetBusy(bool busy) override { shown_.SetBusy(busy); }
  bool AbortRequested() override { return shown_.AbortRequested(); }
  void ProcessEvents() override { shown_.ProcessEvents(); }
  void ShowCounters(const RunCounters& counters) override { shown_.ShowCounters(counters); }
  void ActionLine(int key, const std::string& subject) override {
    shown_.ActionLine(key, EscapeForDisplay(subject));
  }
  void ErrorLine(int key, const std::string& subject) override {
    shown_.ErrorLine(key, EscapeForDisplay(subject));
  }
  void NoticeLine(int key, const std::string& subject) override {
    shown_.NoticeLine(key, EscapeForDisplay(subject));
  }
  void ShowPreview(const formats::Image& thumbnail) override { shown_.ShowPreview(thumbnail); }
  void StartStatistics() override { shown_.StartStatistics(); }
  void RecordTick(std::uint32_t ownMs, std::uint32_t runMs) override {
    shown_.RecordTick(ownMs, runMs);
  }
  void UpdateStatistics() override { shown_.UpdateStatistics(); }

 private:
  RunReporter& shown_;
};

// Ends a run: the last figures shown, the list emptied, the busy state left.
inline void EndRun(RunReporter& reporter, RunDisplay& display) {
  display.Show();
  FileList->Clear();
  reporter.SetBusy(false);
}
