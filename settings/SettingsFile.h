// The settings file Galvora.ini: every setting under its section and key, as
// the one table of keys in SettingsFile.cpp names them.
#pragma once

#include "settings/Settings.h"

// Reads the settings file into `settings`. A key that is missing, or that
// holds no value of its kind, leaves its setting as it is, and so do the keys
// behind a save flag that is off (the folder, the tabs, the generation
// settings). Numbers are brought into their range.
void LoadSettings(Settings& settings);
// Writes every key of the table, in the table's order; keys and sections the
// table does not name keep their values. Throws platform::IniWriteError
// ("Unable to write to <path>") when the file cannot be written.
void SaveSettings(const Settings& settings);
// Removes the saved sections after the reset button, keeping the language.
void EraseSettings();

// The range of a number setting: SettingRangeOf(&Settings::thumbnailWidth) is {1, 1000}.
struct SettingRange {
  int min = 0;
  int max = 0;
};
SettingRange SettingRangeOf(int Settings::*field);
