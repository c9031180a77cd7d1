#include "i18n/Languages.h"

#include <QString>
#include <map>

#include "generation/Collection.h"
#include "platform/appdir.h"
#include "platform/collate.h"
#include "platform/dialogs.h"
#include "platform/dirsearch.h"
#include "platform/inifile.h"
#include "support/text.h"

namespace {

// The texts of the table, by key.
std::map<int, std::string>& Table() {
  static std::map<int, std::string> table;
  return table;
}

// The window captions of the file loaded last, by key.
std::map<std::string, std::string>& Captions() {
  static std::map<std::string, std::string> captions;
  return captions;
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
    {11890, 11899},  // what a run read in part or left out
};

constexpr int kTableKeys[] = {11001, 11007, 11008, 11011, 11012, 11014, 11016, 11017,
                              11018, 11019, 11020, 11021, 11022, 11025, 11026, 11040,
                              11041, 11042, 11043, 11044, 11045, 11046, 11047, 11048};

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

std::string TextWith(int key, const std::vector<std::string>& values) {
  std::string text = Text(key);
  for (std::size_t i = values.size(); i-- > 0;) {
    const std::string mark = "%" + std::to_string(i + 1);
    const auto at = text.find(mark);
    if (at != std::string::npos) text.replace(at, mark.size(), values[i]);
  }
  return text;
}

std::string Caption(const std::string& key) {
  const auto it = Captions().find(key);
  return it == Captions().end() ? std::string() : it->second;
}

std::string TextOr(int key, const std::string& english) {
  const std::string text = Text(key);
  return text.empty() ? english : text;
}

void ResetTextTable() {
  Table().clear();
  Captions().clear();
}

bool LoadLanguage(const std::string& name) {
  const std::string path = platform::DataFolder() + "Language/" + name + ".ini";
  if (!platform::FileExists(path)) {
    platform::ShowMessage({std::string(kMissingLanguage) + ": " + path, "", platform::Buttons::Ok,
                           platform::Icon::Warning});
    return false;
  }
  // Read once; every key below is looked up in that copy.
  platform::IniFile ini(path);
  ini.Hold();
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

  // Every key of the language's section, the first of equal keys.
  std::map<std::string, std::string> section;
  for (const std::string& key : ini.ReadSection(name)) section.emplace(key, read(name, key));
  auto value = [&section](int key) {
    const auto it = section.find(std::to_string(key));
    return it == section.end() ? std::string() : it->second;
  };

  for (int key : kTableKeys) Table()[key] = value(key);
  std::vector<int> addedKeys;
  for (const KeyRange& range : kAddedKeyRanges) {
    for (int key = range.first; key <= range.last; ++key) addedKeys.push_back(key);
  }
  for (int key : addedKeys) {
    std::string text = value(key);
    if (text.empty()) {
      Table().erase(key);
    } else {
      Table()[key] = std::move(text);
    }
  }
  for (int key = 11100; key <= 11150; ++key) {
    if (IsHelpTopic(key - 11000)) Table()[key] = value(key);
  }
  Captions() = std::move(section);
  emit LanguageChanges().Changed();
  return true;
}

std::vector<std::string> FurtherLanguages() {
  std::vector<std::string> files;
  WalkFolders(platform::DataFolder() + "Language", "*.ini",
              [&files](const std::string& folder, const platform::FoundEntry& e) {
                files.push_back(folder + e.name);
                return true;
              });
  platform::SortUniquePaths(files);
  std::vector<std::string> names;
  for (const std::string& path : files) {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name == "English.ini" || name == "French.ini") continue;
    names.push_back(TextBefore(".", name));
  }
  return names;
}

LanguageNotifier& LanguageChanges() {
  static LanguageNotifier notifier;
  return notifier;
}
