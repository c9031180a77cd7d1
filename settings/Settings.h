// Every setting of the program as one plain value: what the Options window
// shows, the main window's run options, the language, the folders and the
// selected tabs. The settings file keeps it through one table of keys
// (SettingsFile.h); the windows edit it and the runs read it through a
// SettingsModel.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The language of the interface. A hand-edited file can leave none chosen.
enum class Language { None, English, French, Other };
// What the thumbnail run does with thumbnails that exist; a hand-edited file
// can leave neither mode chosen, which then recreates them.
enum class ThumbnailMode { None, RecreateAll, UpdateOnly };

struct Settings {
  // The defaults of a new installation, but for the chosen folder (DefaultSettings).
  Settings();

  // ---- Language ----
  Language language = Language::English;
  std::string otherLanguage;  // the file name without ".ini" when language is Other

  // ---- The chosen folder ----
  bool saveFolder = true;
  std::string folder;  // only the root ends with "/"; empty when none is chosen

  // ---- Window state: the selected tabs ----
  bool saveWindowState = true;
  int logTab = 1;  // the log window opens on its errors until a tab is saved
  int optionsTab = 0;
  int codeTab = 0;

  // ---- Generation ----
  bool saveGeneration = true;
  ThumbnailMode thumbnailMode = ThumbnailMode::RecreateAll;
  bool preview = false;
  bool statistics = true;
  bool multipleFolders = false;
  std::vector<std::string> folders;  // each with a trailing "/"
  bool headerOn = false;
  std::vector<std::string> headerLines;
  bool footerOn = false;
  std::vector<std::string> footerLines;
  std::string pageTitle = "Web";
  std::string pageName = "Index";
  int pictureBorder = 0;
  int firstPageNumber = 0;
  int picturesPerPage = 0;  // 0: one page per folder
  bool tableLayout = true;
  int tableColumns = 4;
  int tableBorder = 3;
  bool showFileSize = true;
  int tableAlignment = 0;                     // 0 centre, 1 right, 2 left, -1 none
  std::uint32_t backgroundColour = 0x000000;  // red in the low byte
  std::uint32_t textColour = 0xFFFFFF;
  std::array<std::string, 5> meta;     // keywords, description, category, author, copyright
  std::set<std::string> pictureTypes;  // the ticked types, lower case with the dot
  int thumbnailWidth = 100;
  bool keepRatio = true;
  int quality = 50;
  std::string subfolder = "Smallprev";
  std::string prefix = "Small";
  // The gallery page style (index.html pages with web previews, albums and a
  // viewer) instead of the classic numbered pages.
  bool galleryStyle = false;
  int previewSize = 2048;     // the web previews' long side, in pixels
  bool linkOriginals = true;  // the gallery pages offer each original
  bool sortByDate = false;    // pictures by the date taken, not by name

  // ---- Log files ----
  bool saveErrorLog = true;
  bool saveActionLog = false;

  bool operator==(const Settings&) const = default;

  bool UpdateOnly() const { return thumbnailMode == ThumbnailMode::UpdateOnly; }
  // The folders a run walks: the folder list when several folders are on and
  // the list holds some, otherwise the chosen folder.
  std::vector<std::string> PictureFolders() const;
  // One mask per ticked type ("*.jpg"), in the order of the type table.
  std::vector<std::string> PictureMasks() const;
  std::vector<std::string> HeaderLines() const;
  std::vector<std::string> FooterLines() const;
};

// The settings of a new installation: the defaults above, the user's
// Pictures folder as the chosen one and the default picture types ticked.
Settings DefaultSettings();

// True when `name` can stand as one plain path component: no "/", not "."
// or "..", and empty only when `mayBeEmpty`. The subfolder name, the
// thumbnail prefix and the page name must be such names.
bool IsPlainName(const std::string& name, bool mayBeEmpty);

// Adds a folder to the folder list unless a listed folder holds it; listed
// folders inside it are removed. Folders are compared as paths: /photos holds
// /photos/2020 but not /photos2 nor /backup/photos. False when it was not added.
bool AddPathToList(const std::string& folder, std::vector<std::string>& list);
