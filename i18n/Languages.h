// Language files and the table of interface texts. The texts are given by
// key; the windows put them on their controls when told a language changed.
#pragma once

#include <QObject>
#include <string>
#include <vector>

// The text of a key of the text table (empty when none was loaded).
std::string Text(int key);
// The text of a key with its "%1" replaced by the value.
std::string Text(int key, const std::string& value);
// The text of a key with its "%1", "%2", ... replaced by the values.
std::string TextWith(int key, const std::vector<std::string>& values);
// The text of a window caption key of the language loaded last ("1101",
// "0004", "30001"); empty when that file lacks the key or none was loaded.
std::string Caption(const std::string& key);
// The text of a key added since the first language files, or `english` when
// the language file lacks it.
std::string TextOr(int key, const std::string& english);
// Restores the table to its built-in texts (start of the program, tests).
void ResetTextTable();

// True for the help topics that have a text of their own, the help entry
// "11" + topic: 100, 103 to 123, 134 to 137 and 140 to 150.
bool IsHelpTopic(int topic);

// Reads Language/<name>.ini once and takes its texts; false when it does not
// exist (nothing changes then). Tells LanguageChanges() when it took them.
bool LoadLanguage(const std::string& name);
// The names of the further language files (not English or French), found in
// Language/ and its subfolders, in the order of their paths.
std::vector<std::string> FurtherLanguages();

// Says when a language file has been loaded, once its texts are in place.
class LanguageNotifier : public QObject {
  Q_OBJECT
 signals:
  void Changed();
};
LanguageNotifier& LanguageChanges();
