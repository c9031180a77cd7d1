#include "i18n/Languages.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <map>

#include "generation/Collection.h"
#include "platform/appdir.h"
#include "platform/dialogs.h"
#include "platform/dirsearch.h"
#include "platform/inifile.h"
#include "support/text.h"
#include "ui/AboutWindow.h"
#include "ui/HelpWindow.h"
#include "ui/Keyboard.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunStatus.h"

namespace {

// The texts of the table, by key.
std::map<int, std::string>& Table() {
  static std::map<int, std::string> table;
  return table;
}

// Said when a language file is missing, in both shipped languages since the
// file that would translate it is the one missing.
constexpr const char* kMissingLanguage = "Language file not found / Fichier de langue introuvable";

const std::map<int, std::string>& BuiltIn() {
  static const std::map<int, std::string> builtIn = {
      {11007, "Fichier de langue ancien, ou non certifier contacter son auteur"},
      {11008, "sur son Email"},
      {11016, "Version Info"},
      {11017, "Loading INIs Files"},
      {11042,
       "A single name: no \"/\", and not \".\" or \"..\"; the subfolder name cannot be empty."},
      // Texts added since the first language files: a file that lacks them
      // keeps these.
      {11060, "Précédente"},
      {11061, "Suivante"},
      {11062, "Page"},
      {11063, "1 vignette créée"},
      {11064, "%1 vignettes créées"},
      {11065, "1 page écrite"},
      {11066, "%1 pages écrites"},
      {11067, "1 image n'a pas pu être lue – voir le journal"},
      {11068, "%1 images n'ont pas pu être lues – voir le journal"},
      {11069, "Interrompu : %1"},
      {11070, "Ouvrir la première page"},
      {11071, "Dossier : %1"},
      {11072, "Les %1 dossiers de la liste"},
      {11073, "Aucun dossier choisi : la génération en demandera un"},
      {11074, "Choisissez le dossier de vos images"},
      {11075, "Galvora va parcourir tout le dossier %1 et tous ses sous-dossiers. Continuer ?"},
      {11076, "Ce dossier n'existe pas : %1"},
      {11080, "Supprimé : "},
      {11081, "Serait créé : "},
      {11082, "Serait refait : "},
      {11083, "Serait supprimé : "},
      {11084, "Suppression impossible : "},
      {11090,
       "Les images PostScript sont rendues sans la barrière de fichiers du noyau (Landlock "
       "absent) : seul le -dSAFER de Ghostscript les protège."},
      // The gallery pages' words.
      {11300, "fr"},
      {11301, "Albums"},
      {11302, "1 image"},
      {11303, "%1 images"},
      {11304, "Original"},
      {11305, "Fermer"},
      {11306, "Chemin vers la première page"},
  };
  return builtIn;
}

// Texts added since the first language files, first and last key of each
// range: a key a language file lacks shows the English text.
struct KeyRange {
  int first, last;
};
constexpr KeyRange kAddedKeyRanges[] = {
    {11060, 11090},  // messages of the runs and the program
    {11300, 11349},  // the gallery: its pages' words, its summary and its options
    {11500, 11799},  // why a picture could not be read (generation/formats/reason.h)
    {11800, 11869},  // the type list's headers and descriptions, window texts
    {11870, 11889},  // the videos' reasons and the word their pages show
};
constexpr int kCreditsKey = 11850;
constexpr int kLogoSubtitleKey = 11851;
constexpr int kColourSampleKey = 11852;

constexpr int kTableKeys[] = {11001, 11007, 11008, 11011, 11012, 11014, 11016, 11017,
                              11018, 11019, 11020, 11021, 11022, 11025, 11026, 11040,
                              11041, 11042, 11043, 11044, 11045, 11046, 11047, 11048};

void SetCaption(QObject* control, const std::string& text) {
  const QString t = QString::fromStdString(text);
  if (auto* a = qobject_cast<QAction*>(control)) {
    a->setText(t);
  } else if (auto* m = qobject_cast<QMenu*>(control)) {
    m->setTitle(t);
  } else if (auto* l = qobject_cast<QLabel*>(control)) {
    l->setText(t);
  } else if (auto* b = qobject_cast<QAbstractButton*>(control)) {
    b->setText(t);
  } else if (auto* g = qobject_cast<QGroupBox*>(control)) {
    g->setTitle(t);
  } else if (auto* w = qobject_cast<QWidget*>(control)) {
    // A tab sheet is captioned by its tab; a window by its title.
    auto* tabs =
        w->parentWidget() ? qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()) : nullptr;
    if (tabs != nullptr && tabs->indexOf(w) >= 0) {
      tabs->setTabText(tabs->indexOf(w), t);
    } else {
      w->setWindowTitle(t);
    }
  }
}

}  // namespace

bool IsHelpTopic(int topic) {
  return topic == 100 || (topic >= 103 && topic <= 123) || (topic >= 134 && topic <= 137) ||
         (topic >= 140 && topic <= 150) || (topic >= 330 && topic <= 333);
}

std::string Text(int key) {
  auto it = Table().find(key);
  if (it != Table().end()) return it->second;
  auto b = BuiltIn().find(key);
  return b != BuiltIn().end() ? b->second : std::string();
}

std::string Text(int key, const std::string& value) {
  std::string text = Text(key);
  const auto at = text.find("%1");
  return at == std::string::npos ? text : text.replace(at, 2, value);
}

std::string TextOr(int key, const std::string& english) {
  const std::string text = Text(key);
  return text.empty() ? english : text;
}

void ResetTextTable() { Table().clear(); }

bool LoadLanguage(const std::string& name) {
  const std::string path = platform::DataFolder() + "Language/" + name + ".ini";
  if (!platform::FileExists(path)) {
    platform::ShowMessage({std::string(kMissingLanguage) + ": " + path, "", platform::Buttons::Ok,
                           platform::Icon::Warning});
    return false;
  }
  const platform::IniFile ini(path);
  auto read = [&](const std::string& section, const std::string& key) {
    return platform::ToUtf8(ini.ReadString(section, key, ""));
  };

  // Outdated-file check, with the warning texts as they were before this load.
  const std::string versionText = read("INFO", "Version");
  bool ok = false;
  const float fileVersion = QString::fromStdString(versionText).trimmed().toFloat(&ok);
  const float programVersion = QString::fromStdString(ProgramVersion()).toFloat();
  if (!((ok ? fileVersion : 0.0f) >= programVersion)) {
    const std::string author = read("INFO", "Author");
    const std::string email = read("INFO", "Email");
    std::string text = Text(11007);
    if (!author.empty() && !email.empty()) {
      text += ": " + author + " " + Text(11008) + ": " + email;
    }
    platform::ShowMessage({text, "", platform::Buttons::Ok, platform::Icon::Warning});
  }

  auto T = [&](const char* key) { return read(name, key); };
  for (int key : kTableKeys) Table()[key] = read(name, std::to_string(key));
  std::vector<int> addedKeys;
  for (const KeyRange& range : kAddedKeyRanges) {
    for (int key = range.first; key <= range.last; ++key) addedKeys.push_back(key);
  }
  for (int key : addedKeys) {
    const std::string text = read(name, std::to_string(key));
    if (text.empty()) {
      Table().erase(key);
    } else {
      Table()[key] = text;
    }
  }
  for (int key = 11100; key <= 11150; ++key) {
    if (IsHelpTopic(key - 11000)) Table()[key] = read(name, std::to_string(key));
  }

  MainWindow* f = mainWindow;
  const std::pair<const char*, std::vector<QObject*>> main[] = {
      {"0000", {f->helpMenu}},         {"0001", {f->fileMenu}},
      {"0002", {f->viewMenu}},         {"0200", {f->generationMenu}},
      {"1100", {f->statisticsAction}}, {"0004", {f->closeAction, f->closeButton}},
      {"0005", {f->cancelButton}},     {"1101", {f->makeThumbnailsButton}},
      {"1102", {f->makePagesButton}},  {"1103", {f->creationModeGroup}},
      {"1104", {f->recreateAllRadio}}, {"1105", {f->updateOnlyRadio}},
      {"1106", {f->previewBox}},       {"1107", {f->statisticsGroup}},
      {"1108", {f->statisticsBox}},    {"1109", {f->errorCountText}},
      {"1110", {f->writtenCountText}}, {"1111", {f->handledCountText}},
      {"1112", {f->lastTimeText}},     {"1113", {f->averageTimeText}},
      {"1114", {f->speedText}},        {"1115", {f->elapsedText}},
      {"1116", {f->remainingText}},    {"1117", {f->startTickText}},
      {"0711", {f->makerHomeAction}},  {"0712", {f->galvoraHomeAction}},
      {"0713", {f->newVersionAction}}, {"0714", {f->supportMailAction}},
      {"0715", {f->webMenu}},          {"0716", {f->aboutAction}},
  };
  for (const auto& [key, controls] : main) {
    for (QObject* c : controls) SetCaption(c, T(key));
  }
  SetCaption(f->helpAction, T("0000") + "...");
  ShowRunSummary();
  ShowRunFolder();
  SetCaption(f->optionsAction, T("1200") + "...");
  SetCaption(f->logsAction, T("0500") + "...");
  GiveMnemonics(f->menuBar());
  if (helpWindow) {
    helpWindow->setWindowTitle(QString::fromStdString(T("0000") + "..."));
    ShowHelpTopic(ShownHelpTopic());
  }

  if (LogWindow* l = logWindow) {
    l->setWindowTitle(QString::fromStdString(T("0500")));
    l->logTabs->setTabText(l->logTabs->indexOf(l->errorsTab), QString::fromStdString(T("0501")));
    l->logTabs->setTabText(l->logTabs->indexOf(l->actionsTab), QString::fromStdString(T("0502")));
    SetCaption(l->actionsMenu, T("30001"));
    SetCaption(l->clearActionsAction, T("30002"));
    SetCaption(l->errorsMenu, T("30101"));
    SetCaption(l->clearErrorsAction, T("30102"));
    GiveMnemonics(l->logPopupMenu);
  }

  if (AboutWindow* a = aboutWindow) {
    const std::pair<const char*, QObject*> about[] = {
        {"0004", a->closeButton},     {"0705", a->programmersLabel}, {"0706", a->languagesHeading},
        {"0707", a->contactsHeading}, {"0708", a->supportLabel},     {"0709", a->supportLink},
        {"0710", a->onlineHeading},   {"0711", a->makerHomeLink},    {"0712", a->galvoraHomeLink},
        {"0713", a->downloadLink}};
    for (const auto& [key, control] : about) SetCaption(control, T(key));
    SetCaption(a->creditsHeading, TextOr(kCreditsKey, "Credits"));
    a->logoImage->setPixmap(
        GalvoraLogo(QString::fromStdString(TextOr(kLogoSubtitleKey, "Web gallery generator"))));
  }

  if (OptionsWindow* o = optionsWindow) {
    const std::pair<const char*, QObject*> options[] = {{"0201", o->folderLabel},
                                                        {"1200", o->foldersTab},
                                                        {"1201", o->multipleFoldersBox},
                                                        {"1202", o->addFolderButton},
                                                        {"1203", o->removeFoldersButton},
                                                        {"1204", o->folderListGroup},
                                                        {"1300", o->pagesTab},
                                                        {"1301", o->headerBox},
                                                        {"1302", o->pageOptionsGroup},
                                                        {"1303", o->pageTitleLabel},
                                                        {"1304", o->pictureBorderLabel},
                                                        {"1331", o->pictureBorderLabel},
                                                        {"1305", o->coloursGroup},
                                                        {"1306", o->backgroundLabel},
                                                        {"1317", o->textColourLabel},
                                                        {"1318", o->headerTab},
                                                        {"1319", o->footerTab},
                                                        {"1328", o->footerBox},
                                                        {"1329", o->pageNameLabel},
                                                        {"1330", o->picturesPerPageLabel},
                                                        {"1332", o->firstPageNumberLabel},
                                                        {"1320", o->tableBox},
                                                        {"1321", o->tableColumnsLabel},
                                                        {"1322", o->tableBorderLabel},
                                                        {"1323", o->tableAlignLabel},
                                                        {"1324", o->fileSizeBox},
                                                        {"1333", o->metaTab},
                                                        {"1400", o->thumbnailsTab},
                                                        {"1401", o->typesGroup},
                                                        {"1402", o->thumbnailOptionsGroup},
                                                        {"1403", o->thumbnailWidthLabel},
                                                        {"1404", o->keepRatioBox},
                                                        {"1405", o->qualityLabel},
                                                        {"1406", o->subfolderLabel},
                                                        {"1407", o->prefixLabel},
                                                        {"0600", o->preferencesTab},
                                                        {"0601", o->languageGroup},
                                                        {"0602", o->frenchRadio},
                                                        {"0603", o->englishRadio},
                                                        {"0604", o->otherLanguageLabel},
                                                        {"0605", o->saveFolderBox},
                                                        {"0606", o->saveWindowStateBox},
                                                        {"0607", o->saveGenerationBox},
                                                        {"0609", o->resetButton},
                                                        {"0613", o->savingGroup},
                                                        {"0614", o->saveErrorLogBox},
                                                        {"0615", o->saveActionLogBox}};
    for (const auto& [key, control] : options) SetCaption(control, T(key));
    const int selected = o->tableAlignCombo->currentIndex();
    // New item texts, not a new choice.
    const QSignalBlocker quiet(o->tableAlignCombo);
    o->tableAlignCombo->clear();
    for (const char* key : {"1325", "1326", "1327"}) {
      o->tableAlignCombo->addItem(QString::fromStdString(T(key)));
    }
    o->tableAlignCombo->setCurrentIndex(selected);
    o->colourPreview->setText(QString::fromStdString(TextOr(kColourSampleKey, "Demo")));
    SetCaption(o->styleGroup, TextOr(11320, "Page style"));
    SetCaption(o->previewSizeLabel, TextOr(11323, "Preview size"));
    SetCaption(o->linkOriginalsBox, TextOr(11324, "Link the original pictures"));
    SetCaption(o->pictureOrderLabel, TextOr(11325, "Order of the pictures"));
    const std::pair<QComboBox*, std::array<std::pair<int, const char*>, 2>> choices[] = {
        {o->pageStyleCombo, {{{11321, "Classic"}, {11322, "Gallery"}}}},
        {o->pictureOrderCombo, {{{11326, "By name"}, {11327, "By date taken"}}}}};
    for (const auto& [combo, items] : choices) {
      for (int i = 0; i < 2; ++i) {
        combo->setItemText(i, QString::fromStdString(TextOr(items[i].first, items[i].second)));
      }
    }
    o->ShowTypeTexts();
  }
  return true;
}

std::vector<std::string> FurtherLanguages() {
  TFileList files;
  WalkFolders(platform::DataFolder() + "Language", "*.ini",
              [&files](const std::string& folder, const platform::FoundEntry& e) {
                files.Add(folder + e.name);
                return true;
              });
  std::vector<std::string> names;
  for (int i = 0; i < files.Count(); ++i) {
    const std::string& path = files[i];
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name == "English.ini" || name == "French.ini") continue;
    names.push_back(TextBefore(".", name));
  }
  return names;
}
