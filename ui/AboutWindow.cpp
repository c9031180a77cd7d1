#include "ui/AboutWindow.h"

#include <QEvent>
#include <QFrame>

#include "platform/shell.h"
#include "support/text.h"
#include "ui/MainWindow.h"

AboutWindow* aboutWindow = nullptr;

namespace {

QLabel* Put(QWidget* parent, const QString& text, int x, int y, int w, bool bold = false) {
  QLabel* l = platform::MakeLabel(parent, text, x, y, w);
  QFont f = l->font();
  f.setPixelSize(11);
  f.setBold(bold);
  l->setFont(f);
  return l;
}

QLabel* Heading(QWidget* parent, const QString& text, int y) {
  QLabel* l = Put(parent, text, 8, y, 120, true);
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(100, y + 8, 336, 2);
  return l;
}

QLabel* Link(QWidget* parent, const QString& text, int x, int y, int w, bool centred) {
  QLabel* l = Put(parent, text, x, y, w);
  l->setStyleSheet("color: rgb(31, 140, 214);");
  l->setCursor(Qt::PointingHandCursor);
  if (centred) l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  return l;
}

// Makes a label run `handler` when clicked.
void OnClick(QLabel* label, std::function<void()> handler) {
  platform::OnEvent(label, QEvent::MouseButtonRelease, std::move(handler));
}

}  // namespace

AboutWindow::AboutWindow() {
  setWindowTitle("Galvora");
  setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(444, 313);
  platform::CenterOnScreen(this);

  auto* top = new QFrame(this);
  top->setFrameStyle(QFrame::Panel | QFrame::Raised);
  top->setGeometry(0, 0, 444, 72);
  logoImage = new QLabel(top);
  logoImage->setGeometry(2, 2, 440, 44);
  versionLabel = Link(top, "???", 200, 50, 236, false);
  versionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  versionLabel->setCursor(Qt::ArrowCursor);

  auto* credits = new QFrame(this);
  credits->setFrameStyle(QFrame::Panel | QFrame::Raised);
  credits->setGeometry(0, 72, 444, 241);
  creditsHeading = Heading(credits, "Credits", 4);
  programmersLabel = Put(credits, "Main programmers :", 16, 22, 130, true);
  authorNameLabel = Put(credits, kAuthorName, 150, 22, 130);
  authorMailLink = Link(credits, kAuthorAddress, 280, 22, 160, false);
  languagesHeading = Heading(credits, "Langues", 42);
  englishLabel = Put(credits, "English :", 16, 60, 130, true);
  englishTranslatorLabel = Put(credits, kAuthorName, 150, 60, 200);
  frenchLabel = Put(credits, QString::fromUtf8("Français :"), 16, 76, 130, true);
  frenchTranslatorLabel = Put(credits, kAuthorName, 150, 76, 200);
  contactsHeading = Heading(credits, "Contacts", 96);
  supportLabel = Put(credits, "Support :", 16, 114, 130, true);
  supportLink = Link(credits, "Send an Email there for any bugs reports", 150, 114, 270, true);
  onlineHeading = Heading(credits, "One Line Stuff", 134);
  webLabel = Put(credits, "Web :", 16, 152, 130, true);
  makerHomeLink = Link(credits, "galvora.example Home Page", 100, 152, 240, true);
  galvoraHomeLink = Link(credits, "Galvora Home Page", 100, 168, 240, true);
  downloadLink = Link(credits, "Check for new version of Galvora", 100, 184, 240, true);
  closeButton = new platform::TFlatButton(credits, "Fermer");
  closeButton->setGeometry(444 - 81 - 8, 241 - 49 - 6, 81, 49);

  OnClick(authorMailLink, [this] { AuthorMailLinkClick(authorMailLink); });
  OnClick(supportLink, [this] { SupportLinkClick(supportLink); });
  OnClick(makerHomeLink, [this] { MakerHomeLinkClick(makerHomeLink); });
  OnClick(galvoraHomeLink, [this] { GalvoraHomeLinkClick(galvoraHomeLink); });
  OnClick(downloadLink, [this] { DownloadLinkClick(downloadLink); });
  connect(closeButton, &QToolButton::clicked, this, [this] { CloseButtonClick(); });
  platform::OnClose(this, [this] { FormClose(); });
}

void AboutWindow::SetVersionTexts(const std::string& version, const std::string& revision,
                                  const std::string& build) {
  setWindowTitle(QString::fromStdString("Galvora [Version : " + version + " Revision: " + revision +
                                        " Built: " + build + "]"));
  versionLabel->setText(
      QString::fromStdString("Version : " + version + "." + revision + "." + build));
  versionLabel->setToolTip(QString::fromStdString(version));
}

std::string ComposeMailUrl(const std::string& mailto) {
  const platform::ScreenSize screen = platform::GetScreenSize();
  return mailto + "&body=Used Version: " + (aboutWindow ? aboutWindow->VersionHint() : "") +
         " on: " + WindowsVersionName() + " [" + std::to_string(screen.width) + "x" +
         std::to_string(screen.height) + "]";
}

void AboutWindow::AuthorMailLinkClick(QObject*) {
  platform::ShellOpen(
      ComposeMailUrl(std::string("mailto:") + kAuthorAddress + "?subject=About Netquill"));
}

void AboutWindow::SupportLinkClick(QObject*) {
  platform::ShellOpen(ComposeMailUrl(std::string("mailto:") + kSupportAddress +
                                     "?subject=About Netquill (Support)"));
}

void AboutWindow::MakerHomeLinkClick(QObject*) { platform::ShellOpen(kMakerSite); }

void AboutWindow::GalvoraHomeLinkClick(QObject*) {
  platform::ShellOpen(std::string(kMakerSite) + "/software/galvora");
}

void AboutWindow::DownloadLinkClick(QObject*) {
  platform::ShellOpen(std::string(kMakerSite) + "/download");
}

void AboutWindow::CloseButtonClick() { close(); }

void AboutWindow::FormClose() {
  if (mainWindow) mainWindow->setEnabled(true);
}
