#include "ui/HelpWindow.h"

#include <QScreen>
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
  // A tool window, above the program's windows but not above the others of
  // the desktop; it is placed beside the window in use.
  setWindowFlags(Qt::Tool);
  resize(233, 132);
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

void PlaceHelpBeside(const QWidget* window) {
  if (helpWindow == nullptr || window == nullptr || window == helpWindow) return;
  constexpr int kGap = 8;
  const QRect used = window->frameGeometry().adjusted(-kGap, -kGap, kGap, kGap);
  const QRect room = window->screen()->availableGeometry();
  // The window manager's frame is known once the window was shown: until
  // then, room for a title bar and borders.
  QSize size = helpWindow->frameGeometry().size();
  if (!helpWindow->isVisible()) size += QSize(8, 32);
  const QPoint sides[] = {
      {used.right() + 1, used.top() + kGap},
      {used.left() - size.width(), used.top() + kGap},
      {used.left() + kGap, used.bottom() + 1},
      {used.left() + kGap, used.top() - size.height()},
  };
  for (QPoint at : sides) {
    // Slid along its side to stay on the screen.
    at.setX(
        std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
    at.setY(
        std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    const QRect place(at, size);
    if (room.contains(place) && !place.intersects(used)) {
      helpWindow->move(at);
      return;
    }
  }
  // No side has room: the screen's corner farthest from the window's centre.
  const QPoint centre = used.center();
  helpWindow->move(centre.x() < room.center().x() ? room.right() + 1 - size.width() : room.left(),
                   centre.y() < room.center().y() ? room.bottom() + 1 - size.height() : room.top());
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
