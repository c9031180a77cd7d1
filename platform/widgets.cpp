/*
 * Qt helpers. Behaviour is attached to a widget through event filters parented to it, so each
 * filter is deleted with its widget. The file also holds small controls: a spin box that accepts
 * any typed text, a flat button, a progress bar, a drawn search animation, a folder field with a
 * tree drop-down, and a list view sorted by header clicks. The folder field keeps the chosen
 * folder in selected_ and routes typing, drops and the tree through SetSelectedPath, which calls
 * OnChange.
 */
#include "platform/widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>
#include <cmath>

#include "platform/dirsearch.h"
#include "platform/userfolders.h"

namespace platform {
namespace {

// This property marks a widget that has a move handler of its own; the filters on its ancestors
// check for it.
constexpr const char* kMoveHandler = "galvoraMouseMove";

// A mouse movement goes to the control under the mouse only: Qt offers a
// movement that a control ignores to its parents too, and a parent with a
// handler of its own must not take over its child's.
class MouseMoveFilter : public QObject {
 public:
  MouseMoveFilter(QWidget* parent, std::function<void()> handler)
      : QObject(parent), widget_(parent), handler_(std::move(handler)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::MouseMove) return false;
    const QPoint pos = static_cast<QMouseEvent*>(e)->position().toPoint();
    // The walk goes from the deepest child under the mouse up to, but not including, the widget
    // itself. For example, a window with a handler, a panel with one inside it and a button on the
    // panel: a move over the button finds the panel marked, so the window's handler is not called.
    for (QWidget* w = widget_->childAt(pos); w != nullptr && w != widget_; w = w->parentWidget()) {
      if (w->property(kMoveHandler).toBool()) return false;
    }
    handler_();
    // The movement is never consumed, so the control still receives it.
    return false;
  }

 private:
  QWidget* widget_;
  std::function<void()> handler_;
};

class EventFilter : public QObject {
 public:
  EventFilter(QObject* parent, QEvent::Type type, std::function<void()> handler)
      : QObject(parent), type_(type), handler_(std::move(handler)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == type_) handler_();
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> handler_;
};

// Keys and clicks of a drop-down: key presses go to a function (true from it
// means the key was used); a press outside the drop-down closes it, since a
// popup that does not handle the press itself stays open.
class DropDownFilter : public QObject {
 public:
  DropDownFilter(QWidget* popup, std::function<bool(int)> keys)
      : QObject(popup), popup_(popup), keys_(std::move(keys)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    // Every key press goes to the function, whatever object it is for; a true answer stops the key
    // there.
    if (e->type() == QEvent::KeyPress) return keys_(static_cast<QKeyEvent*>(e)->key());
    // Only a press on the popup itself at a point outside its area closes it, and the press is
    // swallowed.
    if (o == popup_ && e->type() == QEvent::MouseButtonPress &&
        !popup_->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
      popup_->close();
      return true;
    }
    return false;
  }

 private:
  QWidget* popup_;
  std::function<bool(int)> keys_;
};

}  // namespace

void OnMouseMove(QWidget* widget, std::function<void()> handler) {
  // Mouse tracking is needed for moves to arrive while no button is held.
  widget->setMouseTracking(true);
  widget->setProperty(kMoveHandler, true);
  widget->installEventFilter(new MouseMoveFilter(widget, std::move(handler)));
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w, int h) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, h);
  return l;
}

void OnEvent(QWidget* widget, QEvent::Type type, std::function<void()> handler) {
  widget->installEventFilter(new EventFilter(widget, type, std::move(handler)));
}

void OnClose(QWidget* window, std::function<void()> handler) {
  OnEvent(window, QEvent::Close, std::move(handler));
}

void SetCaption(QObject* control, const std::string& text) {
  const QString t = QString::fromStdString(text);
  // QMenu, QLabel, QAbstractButton and QGroupBox are widgets too, so they are tested before the
  // generic widget; otherwise they would get a window title instead of their text.
  if (auto* a = qobject_cast<QAction*>(control)) {
    a->setText(t);
  } else if (auto* m = qobject_cast<QMenu*>(control)) {
    m->setTitle(t);
  } else if (auto* l = qobject_cast<QLabel*>(control)) {
    l->setText(t);
  } else if (auto* b = qobject_cast<QAbstractButton*>(control)) {
    b->setText(t);
  } else if (auto* g = qobject_cast<QGroupBox*>(control)) {
    g->setTitle(t);
  } else if (auto* w = qobject_cast<QWidget*>(control)) {
    // A tab sheet is captioned by its tab; a window by its title.
    auto* tabs =
        w->parentWidget() ? qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()) : nullptr;
    if (tabs != nullptr && tabs->indexOf(w) >= 0) {
      tabs->setTabText(tabs->indexOf(w), t);
    } else {
      w->setWindowTitle(t);
    }
  }
}

TSpinEdit::TSpinEdit(QWidget* parent, int minValue, int maxValue, int value) : QSpinBox(parent) {
  setRange(minValue, maxValue);
  setValue(value);
}

// The text is read rather than value(), so text typed but not yet fixed up counts: "abc" gives the
// minimum, and 999 with a maximum of 100 gives 100.
int TSpinEdit::Value() const { return valueFromText(text()); }

void TSpinEdit::SetText(const std::string& text) {
  lineEdit()->setText(QString::fromStdString(text));
  // The value is whatever the text brings it to, clamped into range.
  setValue(valueFromText(lineEdit()->text()));
}

// Anything may be typed. A whole number in range is the value at once; any
// other text is brought to one by fixup when the field is left (Tab, Enter, a
// click elsewhere, the window closing), so what was typed is kept.
QValidator::State TSpinEdit::validate(QString& input, int&) const {
  bool ok = false;
  const qlonglong v = input.toLongLong(&ok);
  // Intermediate rather than Invalid, so no keystroke is ever refused.
  return ok && v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

void TSpinEdit::fixup(QString& input) const { input = textFromValue(valueFromText(input)); }

int TSpinEdit::valueFromText(const QString& text) const {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  // Text that is no number gives the minimum, an empty field included; a number out of range is
  // clamped, and it is parsed as long long first so that numbers beyond int clamp too. With a
  // minimum of 0, "-5" gives 0.
  if (!ok) return minimum();
  return static_cast<int>(std::clamp<qlonglong>(v, minimum(), maximum()));
}

TFlatButton::TFlatButton(QWidget* parent, const QString& caption) : QToolButton(parent) {
  setText(caption);
  // Auto-raise keeps the button flat until the mouse is over it.
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setIconSize(QSize(16, 16));
}

TProgressBar3D::TProgressBar3D(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
}

TAnimate::TAnimate(QWidget* parent) : QWidget(parent) {}

void TAnimate::SetActive(bool on) {
  // Setting the same state again does nothing, so the timer is never started twice.
  if (on == active_) return;
  active_ = on;
  if (on) {
    frame_ = 0;
    // Each start shows frame 0 first; at 60 ms a frame, the 30 frames take about 1.8 s.
    timer_ = startTimer(60);
  } else if (timer_ != 0) {
    killTimer(timer_);
    timer_ = 0;
  }
  update();
}

void TAnimate::timerEvent(QTimerEvent*) {
  frame_ = (frame_ + 1) % 30;  // the clip has 30 frames, 0 to 29
  update();
}

void TAnimate::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF folder(8, 16, width() - 24, height() - 22);
  p.setPen(QPen(QColor(150, 110, 20), 1));
  p.setBrush(QColor(240, 200, 80));
  // The folder's tab is drawn above its top edge, at 40% of its width.
  p.drawRoundedRect(QRectF(folder.left(), folder.top() - 6, folder.width() * 0.4, 10), 2, 2);
  p.drawRoundedRect(folder, 3, 3);
  // The glass travels to and fro across the folder.
  const double t = std::sin(frame_ / 29.0 * 2 * M_PI);
  const QPointF c(folder.center().x() + t * folder.width() * 0.3, folder.center().y());
  p.setBrush(QColor(200, 230, 255, 170));
  p.setPen(QPen(QColor(60, 60, 60), 2.5));
  p.drawEllipse(c, 9, 9);
  // The handle runs diagonally from near the glass's rim at its lower right.
  p.drawLine(c + QPointF(6.5, 6.5), c + QPointF(15, 15));
}

namespace {

// Turns a drop of local folders (text/uri-list) into a call with the first.
class FolderDropFilter : public QObject {
 public:
  FolderDropFilter(QObject* parent, std::function<void(const std::string&)> handler)
      : QObject(parent), handler_(std::move(handler)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      // A drag must be accepted on entering and on each move, or the drop is refused; a drag
      // without a folder goes on to the widget.
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* d = static_cast<QDropEvent*>(e);
        if (FolderOf(d->mimeData()).empty()) return false;
        d->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        const std::string folder = FolderOf(d->mimeData());
        if (folder.empty()) return false;
        d->acceptProposedAction();
        handler_(folder);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  static std::string FolderOf(const QMimeData* mime) {
    // Only the first URL is looked at; a file, a remote URL or a missing folder gives empty.
    if (mime == nullptr || !mime->hasUrls() || mime->urls().isEmpty()) return {};
    const QUrl url = mime->urls().front();
    if (!url.isLocalFile()) return {};
    const std::string path = url.toLocalFile().toStdString();
    return DirectoryExists(path) ? path : std::string();
  }
  std::function<void(const std::string&)> handler_;
};

// "~" at the start of a typed path stands for the home folder.
std::string ExpandTyped(const QString& typed) {
  QString t = typed.trimmed();
  // Only "~" alone or "~/" is expanded, so "~name" is kept. With /home/a as home, "~/Pictures"
  // becomes /home/a/Pictures; with no home folder, "~" becomes empty and is refused.
  if (t == "~" || t.startsWith("~/")) t.replace(0, 1, QString::fromStdString(HomeFolder()));
  return t.toStdString();
}

}  // namespace

void AcceptFolderDrops(QWidget* widget, std::function<void(const std::string&)> handler) {
  // Without this the widget receives no drag events for the filter to see.
  widget->setAcceptDrops(true);
  widget->installEventFilter(new FolderDropFilter(widget, std::move(handler)));
}

TLsDirTreeCombo::TLsDirTreeCombo(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  text_ = new QLineEdit(this);
  button_ = new QToolButton(this);
  button_->setArrowType(Qt::DownArrow);
  layout->addWidget(text_);
  layout->addWidget(button_);
  connect(button_, &QToolButton::clicked, this, [this] { ShowTree(); });
  // Enter keeps a refused text and selects it for correcting; leaving the field puts the selected
  // folder back.
  connect(text_, &QLineEdit::returnPressed, this, [this] { TakeTypedPath(false); });
  // Leaving the field takes the text too; a refused text gives way to the folder.
  OnEvent(text_, QEvent::FocusOut, [this] {
    // Only an edited text is taken, and SetSelectedPath clears the flag, so the same text is not
    // taken twice.
    if (text_->isModified()) TakeTypedPath(true);
  });
  AcceptFolderDrops(text_, [this](const std::string& folder) { SetSelectedPath(folder); });
}

void TLsDirTreeCombo::SetSelectedPath(const std::string& path) {
  selected_ = path;
  while (selected_.size() > 1 && selected_.back() == '/') selected_.pop_back();
  text_->setText(QString::fromStdString(selected_));
  text_->setModified(false);
  text_->setStyleSheet(QString());
  hint_.clear();
  // OnChange is called on every set, even with the same folder.
  if (OnChange) OnChange();
}

bool TLsDirTreeCombo::TakeTypedPath(bool restoreOnRefusal) {
  const std::string typed = ExpandTyped(text_->text());
  if (!typed.empty() && DirectoryExists(typed)) {
    SetSelectedPath(typed);
    return true;
  }
  // Without a RefusedHint, the tooltip shows the refused text itself.
  hint_ = RefusedHint ? RefusedHint(text_->text()) : text_->text();
  // The red border stays until SetSelectedPath clears the style sheet.
  text_->setStyleSheet("QLineEdit { border: 1px solid #c00000; }");
  QToolTip::showText(text_->mapToGlobal(QPoint(0, text_->height())), hint_, text_);
  if (restoreOnRefusal) {
    text_->setText(QString::fromStdString(selected_));
    text_->setModified(false);
  } else {
    text_->selectAll();
  }
  return false;
}

void TLsDirTreeCombo::OpenPath(const std::string& path) {
  // A missing folder is ignored silently, with no hint, unlike a typed one.
  if (!DirectoryExists(path)) return;
  SetSelectedPath(path);
}

void TLsDirTreeCombo::ShowTree() {
  // An open tree is closed before a new one is built.
  if (popup_) popup_->close();
  // Without a parent it is a top-level popup window; delete-on-close removes it, and with it the
  // model it owns, once it closes.
  auto* popup = new QTreeView(nullptr);
  popup_ = popup;
  popup->setWindowFlags(Qt::Popup);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  auto* model = new QFileSystemModel(popup);
  // Folders only, without "." and "..".
  model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  model->setRootPath("/");
  popup->setModel(model);
  // Every column after the name is hidden.
  for (int c = 1; c < model->columnCount(); ++c) popup->hideColumn(c);
  popup->setHeaderHidden(true);
  // The model reads folders in the background: show the selected one once its
  // parents are read.
  const QString selected = QString::fromStdString(selected_);
  // The index is invalid until the selected folder's parents are read, so reveal is tried now and
  // again after each folder load; the connection ends with the popup.
  auto reveal = [popup, model, selected] {
    const QModelIndex current = model->index(selected);
    if (!current.isValid()) return;
    popup->setCurrentIndex(current);
    popup->scrollTo(current, QAbstractItemView::PositionAtCenter);
  };
  reveal();
  connect(model, &QFileSystemModel::directoryLoaded, popup, reveal);
  auto choose = [this, popup, model](const QModelIndex& i) {
    // Enter with nothing highlighted gives an invalid index and does nothing.
    if (!i.isValid()) return;
    SetSelectedPath(model->filePath(i).toStdString());
    popup->close();
  };
  connect(popup, &QTreeView::clicked, this, choose);
  // Enter chooses the highlighted folder; Escape or a click outside closes
  // without a choice.
  auto* filter = new DropDownFilter(popup, [popup, choose](int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      choose(popup->currentIndex());
      return true;
    }
    if (key == Qt::Key_Escape) {
      popup->close();
      return true;
    }
    return false;
  });
  popup->installEventFilter(filter);
  popup->resize(width(), DropDownHeight);
  // Global coordinates are used because the popup is a top-level window; it opens just below the
  // field, as wide as it.
  popup->move(mapToGlobal(QPoint(0, height())));
  popup->show();
  // Focus on the popup makes key presses reach the filter.
  popup->setFocus();
}

TExtListView::TExtListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAlternatingRowColors(false);
  header()->setSectionsClickable(true);
  // Sorting happens only through ClickHeader.
  header()->setSortIndicatorShown(false);
  connect(header(), &QHeaderView::sectionClicked, this, [this](int c) { ClickHeader(c); });
}

void TExtListView::ClickHeader(int column) {
  // The first click on a column sorts ascending, a second descending, a third ascending again; a
  // click on another column always starts ascending.
  order_ = (column == sortColumn_ && order_ == Qt::AscendingOrder) ? Qt::DescendingOrder
                                                                   : Qt::AscendingOrder;
  sortColumn_ = column;
  sortItems(column, order_);
}

QIcon FileTypeIcon(const std::string& extension) {
  // The database is built once and reused on later calls.
  static QMimeDatabase db;
  const QMimeType mime =
      db.mimeTypeForFile("x" + QString::fromStdString(extension), QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(mime.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
  // The theme's specific icon, then its generic one, then the style's plain file icon.
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  return icon;
}

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void SetupLook() {
  QApplication::setStyle("Fusion");
  QFont font("Liberation Sans");
  font.setPixelSize(11);
  QApplication::setFont(font);
}

void CenterOnScreen(QWidget* window) {
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    // frameSize includes the window frame; where it is not valid, the plain size is used instead.
    const QSize size = window->frameSize().isValid() ? window->frameSize() : window->size();
    window->move(s->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
  }
}

}  // namespace platform
