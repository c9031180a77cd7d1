#include "ui/Keyboard.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QVariant>
#include <QWidget>
#include <set>

namespace {

bool Choosable(QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }

// The index of the character after a single "&", or -1.
qsizetype OwnMnemonic(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return i + 1;
    ++i;  // "&&" is a plain "&"
  }
  return -1;
}

// An action's text as its window put it on, without the letter given here:
// kept beside the text given, so that a text put on since is taken as it is.
constexpr char kPlainText[] = "galvoraPlainText";
constexpr char kGivenText[] = "galvoraGivenText";

QString PlainText(const QAction* a) {
  const QVariant given = a->property(kGivenText);
  return given.isValid() && given.toString() == a->text() ? a->property(kPlainText).toString()
                                                          : a->text();
}

void SetGivenText(QAction* a, const QString& plain, const QString& given) {
  a->setProperty(kPlainText, plain);
  a->setProperty(kGivenText, given);
  a->setText(given);
}

// Only the items shown take letters; a hidden item waits, without one, until
// it is shown and the letters are given again.
void GiveMnemonics(const QList<QAction*>& actions) {
  std::vector<QAction*> items;
  std::vector<QString> texts;
  for (QAction* a : actions) {
    if (a->isSeparator() || a->text().isEmpty()) continue;
    const QString plain = PlainText(a);
    if (!a->isVisible()) {
      SetGivenText(a, plain, plain);
      continue;
    }
    items.push_back(a);
    texts.push_back(plain);
  }
  const std::vector<QString> marked = WithMnemonics(texts);
  for (std::size_t i = 0; i < items.size(); ++i) SetGivenText(items[i], texts[i], marked[i]);
  for (QAction* a : actions) {
    if (a->menu() != nullptr) GiveMnemonics(a->menu());
  }
}

}  // namespace

std::vector<QString> WithMnemonics(const std::vector<QString>& texts) {
  std::set<QChar> taken;
  std::vector<QString> result(texts.size());
  std::vector<bool> done(texts.size(), false);
  // Texts that name their own letter first, so no other text takes it.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const qsizetype own = OwnMnemonic(texts[i]);
    if (own < 0) continue;
    taken.insert(texts[i][own].toLower());
    result[i] = texts[i];
    done[i] = true;
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (done[i]) continue;
    QString text = texts[i];
    text.replace("&", "&&");
    // Word starts, then every other character, in the text's order.
    std::vector<qsizetype> candidates;
    for (qsizetype k = 0; k < text.size(); ++k) {
      if (k == 0 || !text[k - 1].isLetterOrNumber()) candidates.push_back(k);
    }
    for (qsizetype k = 0; k < text.size(); ++k) {
      if (k > 0 && text[k - 1].isLetterOrNumber()) candidates.push_back(k);
    }
    for (const qsizetype k : candidates) {
      if (!Choosable(text[k]) || taken.count(text[k].toLower()) != 0) continue;
      if (k > 0 && text[k - 1] == '&') continue;  // a doubled, plain "&"
      taken.insert(text[k].toLower());
      text.insert(k, '&');
      break;
    }
    result[i] = text;
  }
  return result;
}

void GiveMnemonics(QMenuBar* bar) { GiveMnemonics(bar->actions()); }

void GiveMnemonics(QMenu* menu) { GiveMnemonics(menu->actions()); }

void ShowActive(QWidget* window, QWidget* control) {
  window->show();
  window->raise();
  if (control != nullptr) control->setFocus(Qt::ActiveWindowFocusReason);
  window->activateWindow();
}

QWidget* FirstControl(QWidget* window) {
  for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
    if (!window->isAncestorOf(w) || !w->isVisibleTo(window) || !w->isEnabled()) continue;
    if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) return w;
  }
  return nullptr;
}

void CloseOnEscape(QWidget* window) {
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, window, [window] { window->close(); });
}

void ReturnTo(QWidget* window) {
  window->setEnabled(true);
  window->activateWindow();
}
