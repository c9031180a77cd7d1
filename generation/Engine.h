// What the runs need from whoever drives them: the settings, read at the
// moment of use, and a receiver for what a run shows. The main window, the
// command line and the engine's tests each implement both; the runs know no
// window.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "generation/formats/image.h"

// Every setting a run reads. A run asks each time it needs a value, so a
// window that answers from its controls lets a change during a run take
// effect (the thumbnail run asks when it hands a picture to a worker).
class RunSettings {
 public:
  virtual ~RunSettings() = default;

  // ---- Collection ----
  // One mask per ticked picture type ("*.jpg").
  virtual std::vector<std::string> PictureMasks() = 0;
  // The folders whose trees are collected.
  virtual std::vector<std::string> PictureFolders() = 0;

  // ---- Thumbnails ----
  virtual int ThumbnailWidth() = 0;
  // The widest thumbnail the width setting allows (pages skip wider ones).
  virtual int MaxThumbnailWidth() = 0;
  virtual bool KeepRatio() = 0;
  virtual int JpegQuality() = 0;
  // Name of the thumbnail subfolder of each picture folder.
  virtual std::string ThumbnailFolder() = 0;
  // Text put before a picture's name to name its thumbnail.
  virtual std::string ThumbnailPrefix() = 0;
  // True: pictures that have a thumbnail already are left alone.
  virtual bool UpdateOnly() = 0;
  virtual bool Statistics() = 0;
  virtual bool Preview() = 0;
  // Worker threads of the thumbnail run; 0 means one per core.
  virtual int Workers() = 0;

  // ---- Pages ----
  virtual std::string PageTitle() = 0;
  virtual std::string PageName() = 0;
  virtual int PicturesPerPage() = 0;
  virtual int FirstPageNumber() = 0;
  virtual int PictureBorder() = 0;
  virtual bool TableLayout() = 0;
  virtual int TableColumns() = 0;
  virtual int TableBorder() = 0;
  // 0 centre, 1 right, 2 left; anything else: no alignment.
  virtual int TableAlignmentIndex() = 0;
  virtual bool ShowFileSize() = 0;
  // Lines put after <BODY> and before </BODY>; empty when switched off.
  virtual std::vector<std::string> HeaderLines() = 0;
  virtual std::vector<std::string> FooterLines() = 0;
  // Keywords, description, category, author, copyright.
  virtual std::array<std::string, 5> MetaContents() = 0;
  // Colours with red in the low byte.
  virtual std::uint32_t BackgroundColor() = 0;
  virtual std::uint32_t TextColor() = 0;
  // The program's version as the pages' comment names it.
  virtual std::string Version() = 0;
  // A text of the user's language by its key (the pages' navigation words).
  virtual std::string LanguageText(int key) = 0;

  // ---- Gallery style ----
  // True: the gallery page style (web previews, HTML5 pages with albums and a
  // viewer); false: the classic page.
  virtual bool GalleryStyle() = 0;
  // Long side of the web previews, in pixels.
  virtual int PreviewSize() = 0;
  // True: the gallery pages offer each original as a download.
  virtual bool LinkOriginals() = 0;
  // True: pictures are shown by the date they were taken; false: by name.
  virtual bool SortByDate() = 0;
};

// The counters of a run. `errors` are this run's; a window may add them to
// what it showed before.
struct RunCounters {
  int total = 0;     // files collected
  int handled = 0;   // files handled so far
  int written = 0;   // files written
  int errors = 0;    // failures counted
  int progress = 0;  // steps of the gauge
  int located = 0;   // gallery pages: pictures whose metadata holds a GPS position
  int cutShort = 0;  // thumbnails made of pictures read in part (counted in `errors` too)
  // Files of the collected folders of a picture type that is not ticked, by
  // type (".png"); none from thumbnail folders.
  std::map<std::string, int> leftOut;
};

// Receives what a run shows. Called from the thread that started the run.
class RunReporter {
 public:
  virtual ~RunReporter() = default;

  // Entering (true) and leaving (false) a run; entering clears the abort flag.
  virtual void SetBusy(bool busy) = 0;
  // True once the user asked the run to stop.
  virtual bool AbortRequested() = 0;
  // Lets the driver handle its pending events (a window stays responsive).
  virtual void ProcessEvents() = 0;
  // The counters and the gauge; at most every 50 ms during a run, and once at its end.
  virtual void ShowCounters(const RunCounters& counters) = 0;
  // "<date time>: <text of key><subject>" in the action or error log.
  virtual void ActionLine(int key, const std::string& subject) = 0;
  virtual void ErrorLine(int key, const std::string& subject) = 0;
  // A line of the error log that is not a failure (a safeguard the system
  // lacks): logged like an error, never counted as one.
  virtual void NoticeLine(int key, const std::string& subject) { ErrorLine(key, subject); }
  // The last thumbnail made, at most every 50 ms and once at the end.
  virtual void ShowPreview(const formats::Image& thumbnail) = 0;
  // Statistics: the run's start, each thumbnail's own time and the time the
  // run spent on it (less than its own time when workers overlap), and a
  // refresh of the shown figures, right after the counters were shown.
  virtual void StartStatistics() = 0;
  virtual void RecordTick(std::uint32_t ownMs, std::uint32_t runMs) = 0;
  virtual void UpdateStatistics() = 0;
};
