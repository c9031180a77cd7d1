// Keyboard mnemonics (Alt+letter) for menus whose texts come from language
// files: each item gets a letter of its own within its menu, whatever the
// language.
#pragma once

#include <QString>
#include <vector>

class QMenu;
class QMenuBar;

// The texts with a mnemonic each, unique within the list (letters compared
// without case): the first letter of a word that is still free, else any
// free letter or digit of the text. A text that names its own (a single "&")
// keeps it. Only ASCII letters and digits are chosen, since those are what
// every keyboard types with Alt.
std::vector<QString> WithMnemonics(const std::vector<QString>& texts);

// Gives the menu bar's menus, and each menu's items (submenus included),
// their mnemonics. Call again after the texts change.
void GiveMnemonics(QMenuBar* bar);
void GiveMnemonics(QMenu* menu);
