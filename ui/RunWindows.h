// The windows as the runs see them: the settings are read from the Options
// and main windows' controls when a run asks, and what a run reports goes to
// the main window's counters, gauge, preview and statistics and to the log window.
#pragma once

#include "generation/Engine.h"

class TWindowSettings final : public RunSettings {
 public:
  std::vector<std::string> PictureMasks() override;
  std::vector<std::string> PictureFolders() override;
  int ThumbnailWidth() override;
  int MaxThumbnailWidth() override;
  bool KeepRatio() override;
  int JpegQuality() override;
  std::string ThumbnailFolder() override;
  std::string ThumbnailPrefix() override;
  bool UpdateOnly() override;
  bool Statistics() override;
  bool Preview() override;
  int Workers() override { return 0; }
  std::string PageTitle() override;
  std::string PageName() override;
  int PicturesPerPage() override;
  int FirstPageNumber() override;
  int PictureBorder() override;
  bool TableLayout() override;
  int TableColumns() override;
  int TableBorder() override;
  int TableAlignmentIndex() override;
  bool ShowFileSize() override;
  std::vector<std::string> HeaderLines() override;
  std::vector<std::string> FooterLines() override;
  std::array<std::string, 5> MetaContents() override;
  std::uint32_t BackgroundColor() override;
  std::uint32_t TextColor() override;
  std::string Version() override;
  std::string LanguageText(int key) override;
  bool GalleryStyle() override { return galleryStyle; }
  int PreviewSize() override { return previewSize; }
  bool LinkOriginals() override { return linkOriginals; }
  bool SortByDate() override { return sortByDate; }

  // The gallery settings, until the Options window edits them.
  bool galleryStyle = false;
  int previewSize = 2048;
  bool linkOriginals = true;
  bool sortByDate = false;
};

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

 private:
  int errorsBefore_ = 0;  // the errors counter when the run started
};

// The two runs driven by the windows.
void GenerateThumbnails();
void GenerateHtmlPages();
