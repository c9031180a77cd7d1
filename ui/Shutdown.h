// The closing steps of the program, run when the main window closes.
#pragma once

// The closing steps of the main window: closing line, settings saved or
// erased, system image list released, end of the program requested. False when
// saving failed: the error was shown once and the program ends all the same.
bool RunClosingSteps();
// True once the closing steps have asked the program to end.
bool TerminateRequested();
// Forgets that the closing steps ran (the windows are created anew).
void ClearTerminateRequested();
