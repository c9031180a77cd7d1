// What keyboard users need of the windows: mnemonics (Alt+letter) for menus
// whose texts come from language files, each item a letter of its own within
// its menu whatever the language; windows that open with the keyboard on
// their first control and close with Escape.
#pragma once

#include <QString>
#include <vector>

class QMenu;
class QMenuBar;
class QWidget;

// The texts with a mnemonic each, unique within the list (letters compared
// without case): the first letter of a word that is still free, else any
// free letter or digit of the text. A text that names its own (a single "&")
// keeps it. Only ASCII letters and digits are chosen, since those are what
// every keyboard types with Alt.
std::vector<QString> WithMnemonics(const std::vector<QString>& texts);

// Gives the menu bar's menus, and each menu's items (submenus included),
// their mnemonics; hidden items take none. Call again after the texts change
// and after an item is shown or hidden.
void GiveMnemonics(QMenuBar* bar);
void GiveMnemonics(QMenu* menu);

// Shows the window above the others and makes it the active window, the
// keyboard on `control`.
void ShowActive(QWidget* window, QWidget* control);

// The first control in the window's Tab order that takes the keyboard, or
// nullptr.
QWidget* FirstControl(QWidget* window);

// Escape closes the window (as its title bar's close button does).
void CloseOnEscape(QWidget* window);

// When a window that disabled `window` closes: enables it again and gives it
// back the keyboard.
void ReturnTo(QWidget* window);
