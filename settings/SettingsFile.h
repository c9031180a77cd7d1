// The settings file: the controls' states are saved at shutdown and restored
// at start-up, with the log lists in their own files.
#pragma once

void LoadSettings();
void SaveSettings();
void EraseSettings();
// Writes the log lists to their files when the settings keep them, as closing
// does, without touching the settings file (a command-line run).
void SaveLogFiles();
void SaveTypeChecks();
void LoadTypeChecks();
