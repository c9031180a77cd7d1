#include "ui/HelpWindow.h"

#include <QVBoxLayout>
#include <algorithm>

#include "i18n/Languages.h"
#include "platform/widgets.h"

HelpWindow* helpWindow = nullptr;

namespace {
std::uint32_t shownTopic = 0;
}  // namespace

HelpWindow::HelpWindow() {
  setWindowTitle("Help");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  resize(233, 132);
  platform::CenterOnScreen(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  helpText = new QPlainTextEdit(this);
  helpText->setReadOnly(true);
  helpText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  helpText->setStyleSheet(
      "QPlainTextEdit { background: palette(tooltip-base); color: blue; "
      "font-size: 13px; }");
  layout->addWidget(helpText);
  connect(&LanguageChanges(), &LanguageNotifier::Changed, this, [this] { ApplyTexts(); });
}

void HelpWindow::ApplyTexts() {
  setWindowTitle(QString::fromStdString(Caption("0000") + "..."));
  ShowHelpTopic(ShownHelpTopic());
}

std::string HelpTopicText(std::uint32_t topic) {
  const int t = static_cast<int>(std::min<std::uint32_t>(topic, 1000));
  return IsHelpTopic(t) ? Text(11000 + t) : std::string();
}

std::uint32_t ShownHelpTopic() { return shownTopic; }

void ShowHelpTopic(std::uint32_t topic) {
  if (helpWindow == nullptr) return;
  shownTopic = topic;
  // The memo is emptied, then holds the topic's text as one line, read from its start.
  helpWindow->helpText->setPlainText(QString::fromStdString(HelpTopicText(topic)));
}
