/*
 * Shows message boxes, the colour dialog and the folder chooser through Qt. Each first hands its
 * request to a handler held in a function-local static std::function. An empty handler, which is
 * the default or the result of setting an empty function, lets the real dialog run, so tests can
 * answer without any window appearing.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace platform {
namespace {
std::function<Answer(const MessageRequest&)>& MessageHandler() {
  static std::function<Answer(const MessageRequest&)> h;
  return h;
}
std::function<std::optional<std::uint32_t>(std::uint32_t)>& ColorHandler() {
  static std::function<std::optional<std::uint32_t>(std::uint32_t)> h;
  return h;
}
std::function<std::optional<std::string>(const std::string&)>& FolderHandler() {
  static std::function<std::optional<std::string>(const std::string&)> h;
  return h;
}
}  // namespace

Answer ShowMessage(const MessageRequest& request) {
  if (MessageHandler()) return MessageHandler()(request);
  QMessageBox box;
  // An empty caption falls back to the application name that Qt holds.
  box.setWindowTitle(QString::fromStdString(
      request.caption.empty() ? QApplication::applicationName().toStdString() : request.caption));
  box.setText(QString::fromStdString(request.text));
  box.setIcon(request.icon == Icon::Error     ? QMessageBox::Critical
              : request.icon == Icon::Warning ? QMessageBox::Warning
                                              : QMessageBox::Information);
  if (request.buttons == Buttons::OkCancel) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  // Every result of exec other than the Ok button maps to Cancel.
  return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

void ShowErrorBox(const std::string& text) { ShowMessage({text, "", Buttons::Ok, Icon::Error}); }

std::optional<std::uint32_t> PickColor(std::uint32_t initial, QWidget* parent) {
  if (ColorHandler()) return ColorHandler()(initial);
  // The colour is packed with red in the low byte, green in the next and blue in the third, and
  // the top byte is ignored: 0x00FF8040 opens the dialog at red 0x40, green 0x80, blue 0xFF.
  const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
  const QColor c = QColorDialog::getColor(start, parent);
  // QColorDialog returns an invalid colour when the user cancels.
  if (!c.isValid()) return std::nullopt;
  return static_cast<std::uint32_t>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

std::optional<std::string> ChooseFolder(const std::string& caption, const std::string& start,
                                        QWidget* parent) {
  // The handler receives only the caption; start and parent are not passed to it.
  if (FolderHandler()) return FolderHandler()(caption);
  // Qt's own chooser: the desktop's (GTK's) would keep a list of recent files.
  const QString folder = QFileDialog::getExistingDirectory(
      parent, QString::fromStdString(caption), QString::fromStdString(start),
      QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  // The dialog gives an empty string when it is cancelled.
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

void SetMessageHandler(std::function<Answer(const MessageRequest&)> handler) {
  MessageHandler() = std::move(handler);
}
void SetColorHandler(std::function<std::optional<std::uint32_t>(std::uint32_t)> handler) {
  ColorHandler() = std::move(handler);
}

void SetFolderHandler(std::function<std::optional<std::string>(const std::string&)> handler) {
  FolderHandler() = std::move(handler);
}

}  // namespace platform
