// The run settings read from the settings model: each value is taken from the
// model when a run asks for it, so a change made during a run takes effect at
// the next picture. Safe to call from the run's thread.
#pragma once

#include <functional>
#include <string>

#include "generation/Engine.h"
#include "settings/SettingsModel.h"

class ModelRunSettings final : public RunSettings {
 public:
  // `version` is the one the pages name; `text` gives a text of the user's
  // language by its key and must be safe to call from the run's thread.
  ModelRunSettings(const SettingsModel& model, std::string version,
                   std::function<std::string(int key)> text);

  std::vector<std::string> PictureMasks() override { return Now()->PictureMasks(); }
  std::vector<std::string> PictureFolders() override { return Now()->PictureFolders(); }
  int ThumbnailWidth() override { return Now()->thumbnailWidth; }
  int MaxThumbnailWidth() override;
  bool KeepRatio() override { return Now()->keepRatio; }
  int JpegQuality() override { return Now()->quality; }
  std::string ThumbnailFolder() override { return Now()->subfolder; }
  std::string ThumbnailPrefix() override { return Now()->prefix; }
  bool UpdateOnly() override { return Now()->UpdateOnly(); }
  bool Statistics() override { return Now()->statistics; }
  bool Preview() override { return Now()->preview; }
  int Workers() override { return 0; }
  std::string PageTitle() override { return Now()->pageTitle; }
  std::string PageName() override { return Now()->pageName; }
  int PicturesPerPage() override { return Now()->picturesPerPage; }
  int FirstPageNumber() override { return Now()->firstPageNumber; }
  int PictureBorder() override { return Now()->pictureBorder; }
  bool TableLayout() override { return Now()->tableLayout; }
  int TableColumns() override { return Now()->tableColumns; }
  int TableBorder() override { return Now()->tableBorder; }
  int TableAlignmentIndex() override { return Now()->tableAlignment; }
  bool ShowFileSize() override { return Now()->showFileSize; }
  std::vector<std::string> HeaderLines() override { return Now()->HeaderLines(); }
  std::vector<std::string> FooterLines() override { return Now()->FooterLines(); }
  std::array<std::string, 5> MetaContents() override { return Now()->meta; }
  std::uint32_t BackgroundColor() override { return Now()->backgroundColour; }
  std::uint32_t TextColor() override { return Now()->textColour; }
  std::string Version() override { return version_; }
  std::string LanguageText(int key) override { return text_(key); }
  bool GalleryStyle() override { return Now()->galleryStyle; }
  int PreviewSize() override { return Now()->previewSize; }
  bool LinkOriginals() override { return Now()->linkOriginals; }
  bool SortByDate() override { return Now()->sortByDate; }

 private:
  std::shared_ptr<const Settings> Now() const { return model_.Snapshot(); }

  const SettingsModel& model_;
  const std::string version_;
  const std::function<std::string(int)> text_;
};
