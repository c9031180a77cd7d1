#include "settings/SettingsFile.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

#include "generation/Pictures.h"
#include "platform/dirsearch.h"
#include "platform/inifile.h"
#include "platform/settingsplace.h"
#include "platform/userfolders.h"
#include "settings/IniStore.h"

namespace {

// ---- The kinds of keys ----

// A flag: "1" or "0"; any other whole number reads as true.
struct FlagKey {
  bool Settings::*field;
};

// What a number out of its range becomes: the nearest bound (a spin edit), or
// nothing (a tab index: the setting stays as it is), or the minimum (the
// table alignment, whose minimum -1 means none).
enum class OutOfRange { Clamp, Ignore, Minimum };

// A whole number in a range. `missing`, when given, is what a missing key
// (or one that holds no number) reads as; otherwise the setting stays as it is.
struct NumberKey {
  int Settings::*field;
  SettingRange range;
  OutOfRange outOfRange = OutOfRange::Clamp;
  std::optional<int> missing = std::nullopt;
};

// A text. `accept` may adjust what was read, or refuse it (false): the
// setting then stays as it is.
struct TextKey {
  std::string Settings::*field;
  bool (*accept)(std::string& value) = nullptr;
};

// One of the five meta contents.
struct MetaKey {
  std::size_t index;
};

// A colour as its decimal value, red in the low byte.
struct ColourKey {
  std::uint32_t Settings::*field;
};

// A list: its count under the row's key, then each item under itemKey + index.
struct ListKey {
  std::vector<std::string> Settings::*field;
  const char* itemKey;
};

// One radio button of a group: "1" when the setting holds `value`. A file
// that turns the chosen one off leaves the group with no choice (`none`).
struct ChoiceKey {
  int (*get)(const Settings&);
  void (*set)(Settings&, int);
  int value;
  int none;
};
template <auto Field, typename Enum>
ChoiceKey Choice(Enum value) {
  return {[](const Settings& s) { return static_cast<int>(s.*Field); },
          [](Settings& s, int v) { s.*Field = static_cast<Enum>(v); }, static_cast<int>(value),
          static_cast<int>(Enum::None)};
}

// The row's key followed by the extension, one key per row of the picture-type
// table, in the table's order: "File: .jpg".
struct TypesKey {};

using Kind =
    std::variant<FlagKey, NumberKey, TextKey, MetaKey, ColourKey, ListKey, ChoiceKey, TypesKey>;

struct SettingKey {
  const char* section;
  const char* key;
  Kind kind;
  // Read only when this save flag is on; every key is always written.
  bool Settings::*onlyWhen = nullptr;
};

// A saved folder that no longer exists gives way to the user's Pictures folder.
bool ExistingFolder(std::string& folder) {
  if (!platform::DirectoryExists(folder)) folder = platform::PicturesFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return true;
}

// A name from a hand-edited file that could lead out of the picture folders
// is refused.
bool PlainName(std::string& name) { return IsPlainName(name, true); }
bool PlainNonEmptyName(std::string& name) { return IsPlainName(name, false); }

constexpr const char* kLanguage = "Language statut";
constexpr const char* kFolder = "Chemin";
constexpr const char* kWindows = "save fenetre";
constexpr const char* kGeneration = "save pref geneneration";
constexpr const char* kLogs = "LOGs/Files";
constexpr bool Settings::*kIfFolder = &Settings::saveFolder;
constexpr bool Settings::*kIfWindows = &Settings::saveWindowState;
constexpr bool Settings::*kIfGeneration = &Settings::saveGeneration;

// Every key of the settings file, in the order it is written. The defaults
// are those of Settings.
const SettingKey kKeys[] = {
    {kLanguage, "LanguageFR", Choice<&Settings::language>(Language::French)},
    {kLanguage, "LanguageGB", Choice<&Settings::language>(Language::English)},
    {kLanguage, "LanguageOther", Choice<&Settings::language>(Language::Other)},
    {kLanguage, "LanguageOtherTXT", TextKey{&Settings::otherLanguage}},
    {kFolder, "Cheminsave", FlagKey{&Settings::saveFolder}},
    {kFolder, "CheminPath", TextKey{&Settings::folder, ExistingFolder}, kIfFolder},
    {kWindows, "Etat", FlagKey{&Settings::saveWindowState}},
    {kWindows, "PageControl1", NumberKey{&Settings::logTab, {0, 1}, OutOfRange::Ignore, 0},
     kIfWindows},
    {kWindows, "PageControl3", NumberKey{&Settings::optionsTab, {0, 3}, OutOfRange::Ignore, 0},
     kIfWindows},
    {kWindows, "PageControl4", NumberKey{&Settings::codeTab, {0, 2}, OutOfRange::Ignore, 0},
     kIfWindows},
    {kGeneration, "Etat", FlagKey{&Settings::saveGeneration}},
    {kGeneration, "Tout ini", Choice<&Settings::thumbnailMode>(ThumbnailMode::RecreateAll),
     kIfGeneration},
    {kGeneration, "Mettre a jour", Choice<&Settings::thumbnailMode>(ThumbnailMode::UpdateOnly),
     kIfGeneration},
    {kGeneration, "Preview", FlagKey{&Settings::preview}, kIfGeneration},
    {kGeneration, "ADV stat", FlagKey{&Settings::statistics}, kIfGeneration},
    {kGeneration, "Chemin multiple", FlagKey{&Settings::multipleFolders}, kIfGeneration},
    {kGeneration, "Chemin_NB", ListKey{&Settings::folders, "Chemin_N"}, kIfGeneration},
    {kGeneration, "Code HTML DEBUT", FlagKey{&Settings::headerOn}, kIfGeneration},
    {kGeneration, "Nombre HTML DEBUT", ListKey{&Settings::headerLines, "HTML DEBUT Chemin"},
     kIfGeneration},
    {kGeneration, "Code HTML FIN", FlagKey{&Settings::footerOn}, kIfGeneration},
    {kGeneration, "Nombre HTML FIN", ListKey{&Settings::footerLines, "HTML FIN Chemin"},
     kIfGeneration},
    {kGeneration, "Titre Pages", TextKey{&Settings::pageTitle}, kIfGeneration},
    {kGeneration, "Nom Pages", TextKey{&Settings::pageName, PlainName}, kIfGeneration},
    {kGeneration, "Taille Bordure", NumberKey{&Settings::pictureBorder, {0, 100}}, kIfGeneration},
    {kGeneration, "Commencer a", NumberKey{&Settings::firstPageNumber, {0, 1000}}, kIfGeneration},
    {kGeneration, "Nb Images", NumberKey{&Settings::picturesPerPage, {0, 1000}}, kIfGeneration},
    {kGeneration, "Placer img Tabl", FlagKey{&Settings::tableLayout}, kIfGeneration},
    {kGeneration, "Nb colo", NumberKey{&Settings::tableColumns, {0, 100}}, kIfGeneration},
    {kGeneration, "Larg colo", NumberKey{&Settings::tableBorder, {0, 100}}, kIfGeneration},
    {kGeneration, "Placer taille", FlagKey{&Settings::showFileSize}, kIfGeneration},
    {kGeneration, "Align txt", NumberKey{&Settings::tableAlignment, {-1, 2}, OutOfRange::Minimum},
     kIfGeneration},
    {kGeneration, "Couleur Fond", ColourKey{&Settings::backgroundColour}, kIfGeneration},
    {kGeneration, "Couleur TXT", ColourKey{&Settings::textColour}, kIfGeneration},
    {kGeneration, "META1", MetaKey{0}, kIfGeneration},
    {kGeneration, "META2", MetaKey{1}, kIfGeneration},
    {kGeneration, "META3", MetaKey{2}, kIfGeneration},
    {kGeneration, "META4", MetaKey{3}, kIfGeneration},
    {kGeneration, "META5", MetaKey{4}, kIfGeneration},
    {kGeneration, "File: ", TypesKey{}, kIfGeneration},
    {kGeneration, "Largeur Thumbnails", NumberKey{&Settings::thumbnailWidth, {1, 1000}},
     kIfGeneration},
    {kGeneration, "Respect Ratio", FlagKey{&Settings::keepRatio}, kIfGeneration},
    {kGeneration, "Taux de compression", NumberKey{&Settings::quality, {1, 100}}, kIfGeneration},
    {kGeneration, "Sous rep", TextKey{&Settings::subfolder, PlainNonEmptyName}, kIfGeneration},
    {kGeneration, "Prefixe", TextKey{&Settings::prefix, PlainName}, kIfGeneration},
    {kGeneration, "Gallery style", FlagKey{&Settings::galleryStyle}, kIfGeneration},
    {kGeneration, "Gallery preview size",
     NumberKey{&Settings::previewSize, {256, 8192}, OutOfRange::Clamp}, kIfGeneration},
    {kGeneration, "Gallery link originals", FlagKey{&Settings::linkOriginals}, kIfGeneration},
    {kGeneration, "Gallery sort by date", FlagKey{&Settings::sortByDate}, kIfGeneration},
    {kLogs, "Erreurs", FlagKey{&Settings::saveErrorLog}},
    {kLogs, "Actions", FlagKey{&Settings::saveActionLog}},
};

// Reads one row of the table into the settings.
struct RowReader {
  const platform::IniFile& ini;
  const SettingKey& row;
  Settings& s;

  std::optional<std::int32_t> Number(const std::string& key) const {
    return ReadIniInteger(ini, row.section, key);
  }
  bool Flag(const std::string& key, bool current) const {
    const auto v = Number(key);
    return v ? *v != 0 : current;
  }

  void operator()(const FlagKey& k) const { s.*k.field = Flag(row.key, s.*k.field); }
  void operator()(const NumberKey& k) const {
    std::optional<int> v = Number(row.key);
    if (!v) v = k.missing;
    if (!v) return;
    if (*v >= k.range.min && *v <= k.range.max) {
      s.*k.field = *v;
    } else if (k.outOfRange == OutOfRange::Clamp) {
      s.*k.field = std::clamp(*v, k.range.min, k.range.max);
    } else if (k.outOfRange == OutOfRange::Minimum) {
      s.*k.field = k.range.min;
    }
  }
  void operator()(const TextKey& k) const {
    std::optional<std::string> v = ReadIniValue(ini, row.section, row.key);
    if (v && (k.accept == nullptr || k.accept(*v))) s.*k.field = std::move(*v);
  }
  void operator()(const MetaKey& k) const {
    if (auto v = ReadIniValue(ini, row.section, row.key)) s.meta[k.index] = std::move(*v);
  }
  void operator()(const ColourKey& k) const {
    if (const auto v = Number(row.key)) s.*k.field = static_cast<std::uint32_t>(*v);
  }
  void operator()(const ListKey& k) const {
    s.*k.field = ReadIniList(ini, row.section, row.key, k.itemKey);
  }
  void operator()(const ChoiceKey& k) const {
    const bool was = k.get(s) == k.value;
    const bool on = Flag(row.key, was);
    if (on && !was) k.set(s, k.value);
    if (!on && was) k.set(s, k.none);
  }
  void operator()(const TypesKey&) const {
    for (const TSupportedFile& f : SupportedFiles) {
      const bool was = s.pictureTypes.count(f.Extension) != 0;
      if (Flag(std::string(row.key) + f.Extension, was)) {
        s.pictureTypes.insert(f.Extension);
      } else {
        s.pictureTypes.erase(f.Extension);
      }
    }
  }
};

// Writes one row of the table.
struct RowWriter {
  platform::IniFile& ini;
  const SettingKey& row;
  const Settings& s;

  void Write(const std::string& key, const std::string& value) const {
    ini.WriteString(row.section, key, value);
  }
  void Flag(const std::string& key, bool on) const { Write(key, on ? "1" : "0"); }

  void operator()(const FlagKey& k) const { Flag(row.key, s.*k.field); }
  void operator()(const NumberKey& k) const { Write(row.key, std::to_string(s.*k.field)); }
  void operator()(const TextKey& k) const { Write(row.key, s.*k.field); }
  void operator()(const MetaKey& k) const { Write(row.key, s.meta[k.index]); }
  void operator()(const ColourKey& k) const {
    Write(row.key, std::to_string(static_cast<std::int32_t>(s.*k.field)));
  }
  void operator()(const ListKey& k) const {
    WriteIniList(ini, row.section, row.key, k.itemKey, s.*k.field);
  }
  void operator()(const ChoiceKey& k) const { Flag(row.key, k.get(s) == k.value); }
  void operator()(const TypesKey&) const {
    for (const TSupportedFile& f : SupportedFiles) {
      Flag(std::string(row.key) + f.Extension, s.pictureTypes.count(f.Extension) != 0);
    }
  }
};

}  // namespace

void LoadSettings(Settings& settings) {
  platform::IniFile ini(platform::SettingsLocation().settingsFile);
  ini.Hold();
  for (const SettingKey& row : kKeys) {
    if (row.onlyWhen != nullptr && !(settings.*row.onlyWhen)) continue;
    std::visit(RowReader{ini, row, settings}, row.kind);
  }
}

void SaveSettings(const Settings& settings) {
  platform::IniFile ini(platform::SettingsLocation().settingsFile);
  // Read once and written once, so a long list costs one pass over the file.
  ini.Hold();
  for (const SettingKey& row : kKeys) std::visit(RowWriter{ini, row, settings}, row.kind);
  ini.Flush();
}

void EraseSettings() {
  platform::IniFile ini(platform::SettingsLocation().settingsFile);
  for (const char* section : {"Chemin", "save fenetre", "save pref geneneration",
                              "save pref nettoyage", "affichage", "LOGs/Files"}) {
    ini.EraseSection(section);
  }
}

SettingRange SettingRangeOf(int Settings::*field) {
  for (const SettingKey& row : kKeys) {
    if (const auto* k = std::get_if<NumberKey>(&row.kind); k != nullptr && k->field == field) {
      return k->range;
    }
  }
  throw std::logic_error("no number setting with a range");
}
