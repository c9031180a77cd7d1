/*
 * Builds the About window, a fixed-size tool window with a logo and version strip above a credits
 * panel whose contacts and web sections appear only when the maker addresses hold a support mail
 * or a web site. The addresses live in one function-local static that starts from build-time
 * values and is replaced by SetAddresses. SetAddresses then calls ShowMakerLinks, which re-lays
 * out the window through the global aboutWindow and shows or hides the matching main-window menu
 * items. Link labels open mail or web addresses through the platform shell, and mail links get a
 * body naming the version, system and screen size. Captions are applied again each time the
 * language notifier fires.
 */
#include "ui/AboutWindow.h"

#include <QEvent>
#include <QFrame>

#include "i18n/Languages.h"
#include "platform/shell.h"
#include "ui/Keyboard.h"
#include "ui/MainWindow.h"

// ShowMakerLinks and ComposeMailUrl test this for null, so both work before any About window
// exists.
AboutWindow* aboutWindow = nullptr;

namespace {
// Texts added since the first language files.
constexpr int kCreditsKey = 11850;
// Both keys go through TextOr with an English fallback, not through Caption.
constexpr int kLogoSubtitleKey = 11851;
}  // namespace

namespace {

// Every label in the window gets an 11-pixel font, bold only for field names and headings.
QLabel* Put(QWidget* parent, const QString& text, int x, int y, int w, bool bold = false) {
  QLabel* l = platform::MakeLabel(parent, text, x, y, w);
  QFont f = l->font();
  f.setPixelSize(11);
  f.setBold(bold);
  l->setFont(f);
  return l;
}

// Besides the label at x 8, draws a sunken 2-pixel rule from x 100 to 436, starting 8 pixels below
// the label's top. The rule is returned through line so ArrangeSections can move and hide it with
// its section.
QLabel* Heading(QWidget* parent, const QString& text, int y, QFrame** line = nullptr) {
  QLabel* l = Put(parent, text, 8, y, 120, true);
  auto* rule = new QFrame(parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  rule->setGeometry(100, y + 8, 336, 2);
  if (line != nullptr) *line = rule;
  return l;
}

// Addresses and SetAddresses both reach this one static, so an assignment here is seen through
// every reference Addresses has handed out.
MakerAddresses& BuiltAddresses() {
  static MakerAddresses addresses{GALVORA_WEB_SITE, GALVORA_AUTHOR_MAIL, GALVORA_SUPPORT_MAIL};
  return addresses;
}

// Characters that would end the mail body early, or change what follows.
std::string EncodeBodyText(const std::string& text) {
  // Only %, & and # are escaped, e.g. '#' (0x23) becomes "%23". Spaces and every other character
  // pass through unchanged.
  std::string encoded;
  for (const char c : text) {
    if (c == '%' || c == '&' || c == '#') {
      static const char kHex[] = "0123456789ABCDEF";
      encoded += '%';
      encoded += kHex[static_cast<unsigned char>(c) >> 4];
      encoded += kHex[c & 0x0F];
    } else {
      encoded += c;
    }
  }
  return encoded;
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
  logoImage->setPixmap(GalvoraLogo());
  // Made with Link only for the blue colour. It has no click handler, so it gets a right alignment
  // and the plain arrow cursor.
  versionLabel = Link(top, "???", 200, 50, 236, false);
  versionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  versionLabel->setCursor(Qt::ArrowCursor);

  // Kept as a member because ArrangeSections resizes this frame.
  auto* credits = creditsFrame = new QFrame(this);
  credits->setFrameStyle(QFrame::Panel | QFrame::Raised);
  credits->setGeometry(0, 72, 444, 241);
  creditsHeading = Heading(credits, "Credits", 4);
  programmersLabel = Put(credits, "Main programmers :", 16, 22, 130, true);
  authorNameLabel = Put(credits, kAuthorName, 150, 22, 130);
  authorMailLink = Link(credits, "", 280, 22, 160, false);
  languagesHeading = Heading(credits, "Langues", 42);
  englishLabel = Put(credits, "English :", 16, 60, 130, true);
  englishTranslatorLabel = Put(credits, kAuthorName, 150, 60, 200);
  frenchLabel = Put(credits, QString::fromUtf8("Français :"), 16, 76, 130, true);
  frenchTranslatorLabel = Put(credits, kAuthorName, 150, 76, 200);
  contactsHeading = Heading(credits, "Contacts", 96, &contactsLine);
  supportLabel = Put(credits, "Support :", 16, 114, 130, true);
  supportLink = Link(credits, "Send an Email there for any bugs reports", 150, 114, 270, true);
  onlineHeading = Heading(credits, "One Line Stuff", 134, &onlineLine);
  webLabel = Put(credits, "Web :", 16, 152, 130, true);
  makerHomeLink = Link(credits, "Home Page", 100, 152, 240, true);
  galvoraHomeLink = Link(credits, "Galvora Home Page", 100, 168, 240, true);
  downloadLink = Link(credits, "Check for new version of Galvora", 100, 184, 240, true);
  closeButton = new platform::TFlatButton(credits, "Fermer");
  // Bottom-right corner of the 241-pixel-high panel: x 444-81-8 = 355, y 241-49-6 = 186.
  closeButton->setGeometry(444 - 81 - 8, 241 - 49 - 6, 81, 49);

  OnClick(authorMailLink, [this] { AuthorMailLinkClick(authorMailLink); });
  OnClick(supportLink, [this] { SupportLinkClick(supportLink); });
  OnClick(makerHomeLink, [this] { MakerHomeLinkClick(makerHomeLink); });
  OnClick(galvoraHomeLink, [this] { GalvoraHomeLinkClick(galvoraHomeLink); });
  OnClick(downloadLink, [this] { DownloadLinkClick(downloadLink); });
  connect(closeButton, &QToolButton::clicked, this, [this] { CloseButtonClick(); });
  platform::OnClose(this, [this] { FormClose(); });
  connect(&LanguageChanges(), &LanguageNotifier::Changed, this, [this] { ApplyTexts(); });
  CloseOnEscape(this);
  // Runs last because it shows, hides and moves widgets that must all exist by now.
  ArrangeSections();
}

void AboutWindow::ApplyTexts() {
  const std::pair<const char*, QObject*> captions[] = {
      {"0004", closeButton},     {"0705", programmersLabel}, {"0706", languagesHeading},
      {"0707", contactsHeading}, {"0708", supportLabel},     {"0709", supportLink},
      {"0710", onlineHeading},   {"0711", makerHomeLink},    {"0712", galvoraHomeLink},
      {"0713", downloadLink}};
  for (const auto& [key, control] : captions) platform::SetCaption(control, Caption(key));
  // The credits heading and the logo subtitle use TextOr, so they keep their English text when a
  // language file lacks these keys.
  platform::SetCaption(creditsHeading, TextOr(kCreditsKey, "Credits"));
  logoImage->setPixmap(
      GalvoraLogo(QString::fromStdString(TextOr(kLogoSubtitleKey, "Web gallery generator"))));
}

// Stacks the optional sections from y 96 and sizes the frame to fit. With both sections shown:
// contacts at 96, online at 134, y ends at 204, so the height is 241, the constructor's layout.
// With neither section: the height is 133 and the window is 205 high.
void AboutWindow::ArrangeSections() {
  const MakerAddresses& a = Addresses();
  authorMailLink->setText(QString::fromStdString(a.authorMail));
  authorMailLink->setVisible(!a.authorMail.empty());
  const bool support = !a.supportMail.empty();
  const bool site = !a.webSite.empty();
  for (QWidget* w :
       std::initializer_list<QWidget*>{contactsHeading, contactsLine, supportLabel, supportLink})
    w->setVisible(support);
  for (QWidget* w : std::initializer_list<QWidget*>{onlineHeading, onlineLine, webLabel,
                                                    makerHomeLink, galvoraHomeLink, downloadLink})
    w->setVisible(site);
  // Credits and languages always; contacts and the web when they have a link.
  int y = 96;
  // Changes only the top edge; each widget keeps the x the constructor gave it.
  auto place = [](QWidget* w, int top) { w->move(w->x(), top); };
  if (support) {
    place(contactsHeading, y);
    place(contactsLine, y + 8);
    place(supportLabel, y + 18);
    place(supportLink, y + 18);
    y += 38;
  }
  if (site) {
    place(onlineHeading, y);
    place(onlineLine, y + 8);
    place(webLabel, y + 18);
    place(makerHomeLink, y + 18);
    place(galvoraHomeLink, y + 34);
    place(downloadLink, y + 50);
    y += 70;
  }
  // The 37 pixels below the last section hold the close button, placed 6 pixels above the frame's
  // bottom.
  const int height = y + 37;
  creditsFrame->resize(444, height);
  closeButton->move(444 - 81 - 8, height - 49 - 6);
  setFixedSize(444, 72 + height);
}

const MakerAddresses& Addresses() { return BuiltAddresses(); }

void SetAddresses(const MakerAddresses& addresses) {
  BuiltAddresses() = addresses;
  ShowMakerLinks();
}

// Refreshes both windows so they agree with the current addresses. GiveMnemonics runs after the
// menu visibility changes.
void ShowMakerLinks() {
  const MakerAddresses& a = Addresses();
  if (aboutWindow != nullptr) aboutWindow->ArrangeSections();
  if (mainWindow != nullptr) {
    mainWindow->supportMailAction->setVisible(!a.supportMail.empty());
    mainWindow->webMenu->menuAction()->setVisible(!a.webSite.empty());
    GiveMnemonics(mainWindow->menuBar());
  }
}

void AboutWindow::SetVersionTexts(const std::string& version, const std::string& revision,
                                  const std::string& build) {
  // The whole version, as the version label and --version give it.
  const std::string whole = version + "." + revision + "." + build;
  setWindowTitle(QString::fromStdString("Galvora " + whole));
  versionLabel->setText(QString::fromStdString("Version : " + whole));
  // For example "2", "1", "345" give the title "Galvora 2.1.345", while the tooltip shows only
  // "2".
  versionLabel->setToolTip(QString::fromStdString(version));
}

// Appends "&body=…", so mailto must already carry a query (the callers add "?subject="). Only the
// system name is escaped. The version hint is empty when no About window exists, and the screen
// appears as e.g. "[1920x1080]".
std::string ComposeMailUrl(const std::string& mailto) {
  const platform::ScreenSize screen = platform::GetScreenSize();
  return mailto + "&body=Used Version: " + (aboutWindow ? aboutWindow->VersionHint() : "") +
         " on: " + EncodeBodyText(platform::SystemName()) + " [" + std::to_string(screen.width) +
         "x" + std::to_string(screen.height) + "]";
}

// A link without an address opens nothing (it is not shown either).
void AboutWindow::AuthorMailLinkClick(QObject*) {
  const std::string& to = Addresses().authorMail;
  if (!to.empty()) platform::ShellOpen(ComposeMailUrl("mailto:" + to + "?subject=About Galvora"));
}

void AboutWindow::SupportLinkClick(QObject*) {
  const std::string& to = Addresses().supportMail;
  if (!to.empty()) {
    platform::ShellOpen(ComposeMailUrl("mailto:" + to + "?subject=About Galvora (Support)"));
  }
}

void AboutWindow::MakerHomeLinkClick(QObject*) {
  // All three web links build on the same site address: its root, "/software/galvora" and
  // "/download".
  if (!Addresses().webSite.empty()) platform::ShellOpen(Addresses().webSite);
}

void AboutWindow::GalvoraHomeLinkClick(QObject*) {
  if (!Addresses().webSite.empty()) platform::ShellOpen(Addresses().webSite + "/software/galvora");
}

void AboutWindow::DownloadLinkClick(QObject*) {
  if (!Addresses().webSite.empty()) platform::ShellOpen(Addresses().webSite + "/download");
}

void AboutWindow::CloseButtonClick() { close(); }

// Returns to the main window only if it exists; otherwise closing does nothing more.
void AboutWindow::FormClose() {
  if (mainWindow) ReturnTo(mainWindow);
}
