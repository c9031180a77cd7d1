// The About window: version, credits and the support and web links.
#pragma once

#include <QLabel>
#include <QWidget>
#include <string>

#include "platform/widgets.h"

class AboutWindow : public QWidget {
 public:
  AboutWindow();

  QLabel* logoImage;
  QLabel* versionLabel;
  QLabel *creditsHeading, *programmersLabel, *authorNameLabel, *authorMailLink;
  QLabel *languagesHeading, *englishLabel, *englishTranslatorLabel, *frenchLabel,
      *frenchTranslatorLabel;
  QLabel *contactsHeading, *supportLabel, *supportLink;
  QLabel *onlineHeading, *webLabel, *makerHomeLink, *galvoraHomeLink, *downloadLink;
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
};

extern AboutWindow* aboutWindow;

// The maker's addresses.
inline constexpr const char* kMakerSite = "https://www.galvora.example";
inline constexpr const char* kAuthorName = "Galvora team";
inline constexpr const char* kAuthorAddress = "team@galvora.example";
inline constexpr const char* kSupportAddress = "support@galvora.example";

// The mailto text with the body that tells the version, system and screen.
std::string ComposeMailUrl(const std::string& mailto);
