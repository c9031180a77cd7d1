// Run settings held as plain values, for drivers that have no controls to
// read (a benchmark, the engine's tests): set the fields, then run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "generation/Engine.h"

// Each override returns its field as it stands at the moment of the call, so a field changed
// between two reads takes effect at the next read, as a window's controls would.
class FixedRunSettings : public RunSettings {
 public:
  // One mask per ticked picture type; by default only "*.jpg" files are collected.
  std::vector<std::string> masks{"*.jpg"};
  std::vector<std::string> folders;
  int width = 100;
  // Gallery pages skip pictures whose thumbnail is wider than this.
  int maxWidth = 999;
  bool keepRatio = true;
  int quality = 50;
  std::string thumbnailFolder = "Smallprev";
  std::string thumbnailPrefix = "Small";
  bool updateOnly = false;
  bool statistics = true;
  bool preview = false;
  // 0 gives the thumbnail run one worker per core.
  int workers = 0;
  std::string pageTitle;
  std::string pageName = "Index";
  // 0 or less puts every shown picture of a folder on one page; with 32, a folder of 70 shown
  // pictures gets three pages (70/32 rounded up).
  int picturesPerPage = 0;
  int firstPageNumber = 1;
  int pictureBorder = 0;
  bool tableLayout = false;
  int tableColumns = 1;
  int tableBorder = 0;
  int tableAlignmentIndex = 0;
  bool showFileSize = false;
  std::vector<std::string> headerLines;
  std::vector<std::string> footerLines;
  std::array<std::string, 5> metaContents;
  std::uint32_t backgroundColor = 0;
  // With both colours 0, the gallery run treats the colours as custom, because it keeps the
  // system's colours only for background 0 with text 0xFFFFFF.
  std::uint32_t textColor = 0;
  std::string version;
  bool galleryStyle = false;
  int previewSize = 2048;
  bool linkOriginals = true;
  bool sortByDate = false;

  std::vector<std::string> PictureMasks() override { return masks; }
  std::vector<std::string> PictureFolders() override { return folders; }
  int ThumbnailWidth() override { return width; }
  int MaxThumbnailWidth() override { return maxWidth; }
  bool KeepRatio() override { return keepRatio; }
  int JpegQuality() override { return quality; }
  std::string ThumbnailFolder() override { return thumbnailFolder; }
  std::string ThumbnailPrefix() override { return thumbnailPrefix; }
  bool UpdateOnly() override { return updateOnly; }
  bool Statistics() override { return statistics; }
  bool Preview() override { return preview; }
  int Workers() override { return workers; }
  std::string PageTitle() override { return pageTitle; }
  std::string PageName() override { return pageName; }
  int PicturesPerPage() override { return picturesPerPage; }
  int FirstPageNumber() override { return firstPageNumber; }
  int PictureBorder() override { return pictureBorder; }
  bool TableLayout() override { return tableLayout; }
  int TableColumns() override { return tableColumns; }
  int TableBorder() override { return tableBorder; }
  int TableAlignmentIndex() override { return tableAlignmentIndex; }
  bool ShowFileSize() override { return showFileSize; }
  std::vector<std::string> HeaderLines() override { return headerLines; }
  std::vector<std::string> FooterLines() override { return footerLines; }
  std::array<std::string, 5> MetaContents() override { return metaContents; }
  std::uint32_t BackgroundColor() override { return backgroundColor; }
  std::uint32_t TextColor() override { return textColor; }
  std::string Version() override { return version; }
  // Every language text is empty, so gallery pages get no lang attribute, and their navigation
  // words and picture counts are empty.
  std::string LanguageText(int) override { return ""; }
  bool GalleryStyle() override { return galleryStyle; }
  int PreviewSize() override { return previewSize; }
  bool LinkOriginals() override { return linkOriginals; }
  bool SortByDate() override { return sortByDate; }
};
