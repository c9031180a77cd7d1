/*
 * Builds the splash window and moves it on as start-up proceeds. The constructor lays out a fixed
 * 457 by 121 frameless window with absolute coordinates and fills the version, revision and build
 * labels from dot-separated parts of the program file version. ShowStartupStep advances it: it
 * sets the status text, records it in StepsShown and moves the bar one step. The global
 * splashWindow is the state shared with start-up, and every step call is skipped while it is null.
 */
#include "app/SplashWindow.h"

#include <QApplication>
#include <QScreen>

#include "platform/appdir.h"
#include "support/text.h"
#include "ui/MainWindow.h"

// Null until ShowSplash creates the window, and null again once ReleaseSplash hands it over for
// deletion.
SplashWindow* splashWindow = nullptr;

namespace {
QLabel* Put(QWidget* parent, const char* text, int x, int y, int w, bool blue = false) {
  QLabel* l = platform::MakeLabel(parent, QString::fromUtf8(text), x, y, w);
  if (blue) l->setStyleSheet("color: blue;");
  return l;
}
}  // namespace

SplashWindow::SplashWindow() {
  setWindowTitle("Galvora");
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(457, 121);
  setAutoFillBackground(true);
  QPalette p = palette();
  // The window takes the palette's highlighted-text colour, and the bar's style sheet names the
  // same colour, so the bar's background matches the window.
  p.setColor(QPalette::Window, p.color(QPalette::HighlightedText));
  setPalette(p);
  setCursor(Qt::WaitCursor);
  frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  frame->setGeometry(0, 0, 457, 121);
  logoImage = new QLabel(this);
  logoImage->setGeometry(8, 6, 440, 44);
  logoImage->setPixmap(GalvoraLogo());
  versionCaption = Put(this, "Version :", 8, 56, 60);
  versionLabel = Put(this, "0", 70, 56, 60, true);
  revisionCaption = Put(this, "Revision :", 150, 56, 70);
  revisionLabel = Put(this, "0", 222, 56, 60, true);
  buildCaption = Put(this, "Build :", 300, 56, 50);
  buildLabel = Put(this, "0", 352, 56, 90, true);
  statusCaption = Put(this, "Statut :", 8, 76, 60);
  statusLabel = Put(this, "Initializing...", 70, 76, 370, true);
  progressBar = new platform::TProgressBar3D(this);
  progressBar->setGeometry(8, 98, 441, 14);
  // Nine steps, one for each ShowStartupStep call made by the start-up steps.
  progressBar->setRange(0, 9);
  progressBar->setStyleSheet(
      "QProgressBar { border: 1px solid silver; background: palette(highlighted-text); }"
      "QProgressBar::chunk { background: rgb(0, 128, 192); }");

  const std::string version = platform::ProgramFileVersion();
  versionLabel->setText(
      QString::fromStdString(TextBefore(".", version) + "." + NthField(".", version, 1)));
  revisionLabel->setText(QString::fromStdString(NthField(".", version, 2)));
  buildLabel->setText(QString::fromStdString(TextAfterNth(".", version, 3)));

  if (QScreen* s = QGuiApplication::primaryScreen()) {
    // Centres the window on the primary screen; without a screen it stays where the toolkit puts
    // it.
    move(s->geometry().center() - rect().center());
  }
}

void ShowStartupStep(const std::string& text) {
  if (splashWindow == nullptr) return;
  splashWindow->statusLabel->setText(QString::fromStdString(text + "..."));
  splashWindow->StepsShown.push_back(text + "...");
  splashWindow->progressBar->StepBy(1);
  // The steps run before the event loop starts, so the window is painted at once rather than on a
  // later event.
  splashWindow->repaint();
}
