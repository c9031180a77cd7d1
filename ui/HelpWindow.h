// The help window, which explains the control under the mouse.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>
#include <cstdint>

class HelpWindow : public QWidget {
 public:
  HelpWindow();
  QPlainTextEdit* helpText;

  // Puts the caption of the language loaded last on the window and shows
  // the topic shown last in that language.
  void ApplyTexts();
};

extern HelpWindow* helpWindow;

// Moves the help window beside `window` (right, left, below or above it,
// the first side with room on the screen) so that it hides nothing of it.
void PlaceHelpBeside(const QWidget* window);

// Shows the help text of a topic (empty for a topic without one).
void ShowHelpTopic(std::uint32_t topic);
// The topic shown last, shown again in the new language after a switch.
std::uint32_t ShownHelpTopic();
// The text a topic shows: the help entry "11" + topic for the topics that have one.
std::string HelpTopicText(std::uint32_t topic);
