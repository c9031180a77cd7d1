#include "settings/SettingsFile.h"

#include <map>

#include "app/Startup.h"
#include "i18n/Languages.h"
#include "platform/dialogs.h"
#include "platform/dirsearch.h"
#include "platform/inifile.h"
#include "platform/settingsplace.h"
#include "settings/IniStore.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"

namespace {

// The log file's path; empty when there is no place to keep logs.
std::string LogPath(const char* name) {
  const std::string folder = platform::SettingsLocation().logFolder;
  return folder.empty() ? std::string() : folder + name;
}

// The lines each log file held when it was read or last saved, so a save
// keeps what other uses of the program wrote meanwhile.
std::map<std::string, std::vector<std::string>>& LoadedLogs() {
  static std::map<std::string, std::vector<std::string>> loaded;
  return loaded;
}

void RestoreLog(const char* name, QListWidget* list, bool sorted) {
  const std::string path = LogPath(name);
  if (path.empty() || !platform::FileExists(path)) return;
  std::vector<std::string> lines;
  if (!ReadLogFile(path, lines)) {
    platform::ShowMessage(
        {"Unable to read " + path, "", platform::Buttons::Ok, platform::Icon::Warning});
    return;
  }
  SetListLines(list, lines, sorted);
  LoadedLogs()[path] = ListLines(list);
}

// Merges the list into its log file; a refusal is added to `refused`.
void SaveLog(const char* name, const QListWidget* list, std::string& refused) {
  const std::string path = LogPath(name);
  if (path.empty()) return;
  std::vector<std::string> lines = ListLines(list);
  if (MergeLogFile(path, LoadedLogs()[path], lines)) {
    LoadedLogs()[path] = std::move(lines);
  } else {
    refused += (refused.empty() ? "" : "\n") + ("Unable to write to " + path);
  }
}

// Says once, at start-up, when the settings or logs cannot be kept or read.
void ReportSettingsPlace() {
  const platform::SettingsPlace place = platform::SettingsLocation();
  std::string text;
  if (place.settingsFile.empty() || place.logFolder.empty()) {
    const char* what = place.settingsFile.empty() && place.logFolder.empty() ? "settings and logs"
                       : place.settingsFile.empty()                          ? "settings"
                                                                             : "logs";
    text = std::string("No home folder: HOME is not set and the user account names none. The ") +
           what + " of this use are not kept.";
  } else if (platform::IniFile(place.settingsFile).TooLarge()) {
    text = place.settingsFile + " is larger than " + std::to_string(platform::kIniFileLimit >> 20) +
           " MB: it was not read and is left as it is. The default settings are used.";
  }
  if (!text.empty()) {
    platform::ShowMessage({text, "", platform::Buttons::Ok, platform::Icon::Warning});
  }
}

void SelectTab(QTabWidget* tabs, std::int32_t index) {
  if (index >= 0 && index < tabs->count()) tabs->setCurrentIndex(index);
}

void LoadMemo(const char* countKey, const char* lineKey, QPlainTextEdit* memo) {
  for (const auto& line : ReadIniList(countKey, lineKey)) AppendMemoLine(memo, line);
}

// A name setting from a hand-edited file that is not one plain path
// component (it could lead out of the picture folders) keeps the default.
void LoadName(const char* key, QLineEdit* edit, bool mayBeEmpty) {
  const QString fallback = edit->text();
  LoadEdit(key, edit);
  if (!IsPlainName(edit->text().toStdString(), mayBeEmpty)) edit->setText(fallback);
}

void SaveMemo(const char* countKey, const char* lineKey, const QPlainTextEdit* memo) {
  WriteIniList(countKey, lineKey, MemoLines(memo));
}

}  // namespace

void SaveTypeChecks() {
  auto* list = optionsWindow->typeList;
  for (int i = 0; i < list->RowCount(); ++i) {
    WriteIniBool("File: " + list->Row(i)->text(0).toStdString(), list->Checked(i));
  }
}

void LoadTypeChecks() {
  auto* list = optionsWindow->typeList;
  for (int i = 0; i < list->RowCount(); ++i) {
    list->SetChecked(i,
                     ReadIniBool("File: " + list->Row(i)->text(0).toStdString(), list->Checked(i)));
  }
}

void LoadSettings() {
  OptionsWindow* o = optionsWindow;
  ReportSettingsPlace();
  OpenSettingsStore();

  CurrentSection = "Language statut";
  LoadRadioButton("LanguageFR", o->frenchRadio);
  LoadRadioButton("LanguageGB", o->englishRadio);
  LoadRadioButton("LanguageOther", o->otherLanguageRadio);
  o->languageList->setEditable(true);
  o->languageList->setCurrentText(QString::fromStdString(ReadIniString("LanguageOtherTXT", "")));
  o->languageList->setEditable(false);
  if (o->englishRadio->isChecked()) {
    LoadLanguage("English");
  } else if (o->frenchRadio->isChecked()) {
    LoadLanguage("French");
  } else if (o->otherLanguageRadio->isChecked()) {
    LoadLanguage(o->languageList->currentText().toStdString());
  }

  CurrentSection = "Chemin";
  LoadCheckBox("Cheminsave", o->saveFolderBox);
  if (o->saveFolderBox->isChecked()) {
    // A folder that no longer exists gives way to the default one.
    const std::string path = ReadIniString("CheminPath", "");
    const std::string folder = platform::DirectoryExists(path) ? path : DefaultFolder();
    o->folderTree->OpenPath(folder);
    o->folderTree->SetSelectedPath(folder);
  }

  CurrentSection = "save fenetre";
  LoadCheckBox("Etat", o->saveWindowStateBox);
  if (o->saveWindowStateBox->isChecked()) {
    SelectTab(logWindow->logTabs, ReadIniInteger("PageControl1", 0));
    SelectTab(o->optionsTabs, ReadIniInteger("PageControl3", 0));
    SelectTab(o->codeTabs, ReadIniInteger("PageControl4", 0));
  }

  CurrentSection = "save pref geneneration";
  LoadCheckBox("Etat", o->saveGenerationBox);
  if (o->saveGenerationBox->isChecked()) {
    LoadRadioButton("Tout ini", mainWindow->recreateAllRadio);
    LoadRadioButton("Mettre a jour", mainWindow->updateOnlyRadio);
    LoadCheckBox("Preview", mainWindow->previewBox);
    LoadCheckBox("ADV stat", mainWindow->statisticsBox);
    LoadCheckBox("Chemin multiple", o->multipleFoldersBox);
    LoadListBox("Chemin", o->folderList);
    LoadEdit("Titre Pages", o->pageTitleEdit);
    LoadName("Nom Pages", o->pageNameEdit, true);
    LoadSpinEdit("Taille Bordure", o->pictureBorderEdit);
    LoadSpinEdit("Commencer a", o->firstPageNumberEdit);
    LoadSpinEdit("Nb Images", o->picturesPerPageEdit);
    LoadCheckBox("Placer img Tabl", o->tableBox);
    LoadSpinEdit("Nb colo", o->tableColumnsEdit);
    LoadSpinEdit("Larg colo", o->tableBorderEdit);
    LoadCheckBox("Placer taille", o->fileSizeBox);
    const std::int32_t align = ReadIniInteger("Align txt", o->tableAlignCombo->currentIndex());
    o->tableAlignCombo->setCurrentIndex(align >= -1 && align < o->tableAlignCombo->count() ? align
                                                                                           : -1);
    LoadTypeChecks();
    LoadSpinEdit("Largeur Thumbnails", o->thumbnailWidthEdit);
    LoadCheckBox("Respect Ratio", o->keepRatioBox);
    LoadSpinEdit("Taux de compression", o->qualityEdit);
    LoadName("Sous rep", o->subfolderEdit, false);
    LoadName("Prefixe", o->prefixEdit, true);
    LoadCheckBox("Code HTML DEBUT", o->headerBox);
    LoadCheckBox("Code HTML FIN", o->footerBox);
    LoadEdit("META1", o->keywordsEdit);
    LoadEdit("META2", o->descriptionEdit);
    LoadEdit("META3", o->categoryEdit);
    LoadEdit("META4", o->authorEdit);
    LoadEdit("META5", o->copyrightEdit);
    LoadMemo("Nombre HTML DEBUT", "HTML DEBUT Chemin", o->headerMemo);
    LoadMemo("Nombre HTML FIN", "HTML FIN Chemin", o->footerMemo);
    o->SetBackgroundColor(static_cast<std::uint32_t>(ReadIniInteger("Couleur Fond", 0)));
    o->SetTextColor(static_cast<std::uint32_t>(ReadIniInteger("Couleur TXT", 16777215)));
  }

  CurrentSection = "LOGs/Files";
  LoadedLogs().clear();
  LoadCheckBox("Erreurs", o->saveErrorLogBox);
  if (o->saveErrorLogBox->isChecked()) RestoreLog("Error.LOG", logWindow->errorLog, true);
  LoadCheckBox("Actions", o->saveActionLogBox);
  if (o->saveActionLogBox->isChecked()) RestoreLog("Action.LOG", logWindow->actionLog, false);

  CloseSettingsStore();
}

void SaveSettings() {
  OptionsWindow* o = optionsWindow;
  OpenSettingsStore();

  CurrentSection = "Language statut";
  SaveRadioButton("LanguageFR", o->frenchRadio);
  SaveRadioButton("LanguageGB", o->englishRadio);
  SaveRadioButton("LanguageOther", o->otherLanguageRadio);
  WriteIniString("LanguageOtherTXT", o->languageList->currentText().toStdString());

  CurrentSection = "Chemin";
  SaveCheckBox("Cheminsave", o->saveFolderBox);
  WriteIniString("CheminPath", o->folderTree->SelectedPath());

  CurrentSection = "save fenetre";
  SaveCheckBox("Etat", o->saveWindowStateBox);
  WriteIniInteger("PageControl1", logWindow->logTabs->currentIndex());
  WriteIniInteger("PageControl3", o->optionsTabs->currentIndex());
  WriteIniInteger("PageControl4", o->codeTabs->currentIndex());

  CurrentSection = "save pref geneneration";
  SaveCheckBox("Etat", o->saveGenerationBox);
  SaveRadioButton("Tout ini", mainWindow->recreateAllRadio);
  SaveRadioButton("Mettre a jour", mainWindow->updateOnlyRadio);
  SaveCheckBox("Preview", mainWindow->previewBox);
  SaveCheckBox("ADV stat", mainWindow->statisticsBox);
  SaveCheckBox("Chemin multiple", o->multipleFoldersBox);
  SaveListBox("Chemin", o->folderList);
  SaveCheckBox("Code HTML DEBUT", o->headerBox);
  SaveMemo("Nombre HTML DEBUT", "HTML DEBUT Chemin", o->headerMemo);
  SaveCheckBox("Code HTML FIN", o->footerBox);
  SaveMemo("Nombre HTML FIN", "HTML FIN Chemin", o->footerMemo);
  SaveEdit("Titre Pages", o->pageTitleEdit);
  SaveEdit("Nom Pages", o->pageNameEdit);
  SaveSpinEdit("Taille Bordure", o->pictureBorderEdit);
  SaveSpinEdit("Commencer a", o->firstPageNumberEdit);
  SaveSpinEdit("Nb Images", o->picturesPerPageEdit);
  SaveCheckBox("Placer img Tabl", o->tableBox);
  SaveSpinEdit("Nb colo", o->tableColumnsEdit);
  SaveSpinEdit("Larg colo", o->tableBorderEdit);
  SaveCheckBox("Placer taille", o->fileSizeBox);
  WriteIniInteger("Align txt", o->tableAlignCombo->currentIndex());
  WriteIniInteger("Couleur Fond", static_cast<std::int32_t>(o->backgroundColour.Color));
  WriteIniInteger("Couleur TXT", static_cast<std::int32_t>(o->textColour.Color));
  SaveEdit("META1", o->keywordsEdit);
  SaveEdit("META2", o->descriptionEdit);
  SaveEdit("META3", o->categoryEdit);
  SaveEdit("META4", o->authorEdit);
  SaveEdit("META5", o->copyrightEdit);
  SaveTypeChecks();
  SaveSpinEdit("Largeur Thumbnails", o->thumbnailWidthEdit);
  SaveCheckBox("Respect Ratio", o->keepRatioBox);
  SaveSpinEdit("Taux de compression", o->qualityEdit);
  SaveEdit("Sous rep", o->subfolderEdit);
  SaveEdit("Prefixe", o->prefixEdit);

  CurrentSection = "LOGs/Files";
  SaveCheckBox("Erreurs", o->saveErrorLogBox);
  SaveCheckBox("Actions", o->saveActionLogBox);

  CloseSettingsStore();
  SaveLogFiles();
}

void SaveLogFiles() {
  std::string refused;
  if (optionsWindow->saveErrorLogBox->isChecked())
    SaveLog("Error.LOG", logWindow->errorLog, refused);
  if (optionsWindow->saveActionLogBox->isChecked())
    SaveLog("Action.LOG", logWindow->actionLog, refused);
  // One box for every log file refused.
  if (!refused.empty()) {
    platform::ShowMessage({refused, "", platform::Buttons::Ok, platform::Icon::Warning});
  }
}

void EraseSettings() {
  platform::IniFile ini(platform::SettingsLocation().settingsFile);
  for (const char* section : {"Chemin", "save fenetre", "save pref geneneration",
                              "save pref nettoyage", "affichage", "LOGs/Files"}) {
    ini.EraseSection(section);
  }
}
