// The About window: version, credits and the support and web links.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QWidget>
#include <string>

#include "platform/widgets.h"

class AboutWindow : public QWidget {
 public:
  AboutWindow();

  QLabel* logoImage;
  QFrame* creditsFrame;
  QLabel* versionLabel;
  QLabel *creditsHeading, *programmersLabel, *authorNameLabel, *authorMailLink;
  QLabel *languagesHeading, *englishLabel, *englishTranslatorLabel, *frenchLabel,
      *frenchTranslatorLabel;
  QLabel *contactsHeading, *supportLabel, *supportLink;
  QLabel *onlineHeading, *webLabel, *makerHomeLink, *galvoraHomeLink, *downloadLink;
  QFrame *contactsLine, *onlineLine;
  platform::TFlatButton* closeButton;

  void AuthorMailLinkClick(QObject* sender);
  void SupportLinkClick(QObject* sender);
  void MakerHomeLinkClick(QObject* sender);
  void GalvoraHomeLinkClick(QObject* sender);
  void DownloadLinkClick(QObject* sender);
  void CloseButtonClick();
  void FormClose();

  // Builds the caption and the version label from the splash's version texts.
  void SetVersionTexts(const std::string& version, const std::string& revision,
                       const std::string& build);
  // The program version, major.minor, held as the version label's hint.
  std::string VersionHint() const { return versionLabel->toolTip().toStdString(); }
  // Shows the links whose address is set, and the sections that hold one,
  // one under the other; the window is as tall as what it shows.
  void ArrangeSections();
};

extern AboutWindow* aboutWindow;

inline constexpr const char* kAuthorName = "Galvora team";

// The maker's addresses, given when the program is built (the CMake options
// GALVORA_WEB_SITE, GALVORA_AUTHOR_MAIL and GALVORA_SUPPORT_MAIL, empty by
// default). A link whose address is empty is shown neither in the About
// window nor in the main window's Help menu.
struct MakerAddresses {
  std::string webSite;  // "https://..." without a final "/"
  std::string authorMail;
  std::string supportMail;
};
const MakerAddresses& Addresses();
// Tests: other addresses; the windows show their links again.
void SetAddresses(const MakerAddresses& addresses);
// The About window's and the Help menu's links that have an address are shown.
void ShowMakerLinks();

// The mailto text with the body that tells the version, system and screen.
std::string ComposeMailUrl(const std::string& mailto);
