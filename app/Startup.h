// Start-up and shutdown of the program.
#pragma once

#include <string>

#include "settings/SettingsModel.h"
#include "ui/Shutdown.h"

// Shows the splash, creates the five windows in order (the Options window's
// creation runs the start-up steps) and hides the splash. False when a window
// could not be created.
bool CreateApplicationWindows();
// The same in its three parts.
void ShowSplash();
bool CreateWindows();
void ReleaseSplash();
// The program's settings, from the windows' creation until they are destroyed.
SettingsModel& ProgramSettings();
// The saved settings as a start reads them: the defaults with the settings
// file over them. Says once when the settings or logs cannot be kept or read.
Settings ReadProgramSettings();
// Loads the language file the settings choose (none for Language::None).
void LoadChosenLanguage(const Settings& settings);
// Destroys the windows and the program-wide objects (end of the program, tests).
void DestroyApplicationWindows();

// Steps of the Options window's creation.
void SetAboutVersionTexts();
void PrepareProgramFolders();
void SetStartupImages();
void AddStartupLine();
// The folder chosen before the user chose one: the user's Pictures folder,
// or none (empty) when there is no such folder; a run then asks for one.
std::string DefaultFolder();
