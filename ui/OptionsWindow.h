// The Options window: every generation setting is the state of one of its controls.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QWidget>
#include <cstdint>

#include "platform/widgets.h"

// A colour setting with red in its low byte.
struct TColorDialog {
  std::uint32_t Color = 0;
};

class OptionsWindow : public QWidget {
 public:
  OptionsWindow();
  // Runs the nine start-up steps, each announced on the splash window.
  void FormCreate();

  QTabWidget* optionsTabs;
  // Options
  QWidget* foldersTab;
  QFrame* foldersPanel;
  QLabel* folderLabel;
  platform::TLsDirTreeCombo* folderTree;
  QCheckBox* multipleFoldersBox;
  QPushButton* addFolderButton;
  QPushButton* removeFoldersButton;
  QGroupBox* folderListGroup;
  QListWidget* folderList;
  // HTML pages
  QWidget* pagesTab;
  QGroupBox* pageOptionsGroup;
  QLabel *pageTitleLabel, *pageNameLabel, *picturesPerPageLabel, *firstPageNumberLabel,
      *pictureBorderLabel;
  QLineEdit *pageTitleEdit, *pageNameEdit;
  platform::TSpinEdit *picturesPerPageEdit, *firstPageNumberEdit, *pictureBorderEdit;
  QGroupBox* tableGroup;
  QCheckBox* tableBox;
  QLabel *tableColumnsLabel, *tableBorderLabel, *tableAlignLabel;
  platform::TSpinEdit *tableColumnsEdit, *tableBorderEdit;
  QComboBox* tableAlignCombo;
  QCheckBox* fileSizeBox;
  QGroupBox* coloursGroup;
  QLabel *backgroundLabel, *textColourLabel, *backgroundImage, *textColourImage;
  QFrame *backgroundPanel, *textColourPanel;
  QPushButton *backgroundButton, *textColourButton;
  QLineEdit* colourPreview;
  QTabWidget* codeTabs;
  QWidget *headerTab, *footerTab, *metaTab;
  QCheckBox *headerBox, *footerBox;
  QPlainTextEdit *headerMemo, *footerMemo;
  QLabel* metaLabels[5];
  QLineEdit *keywordsEdit, *descriptionEdit, *categoryEdit, *authorEdit, *copyrightEdit;
  // Thumbnails
  QWidget* thumbnailsTab;
  QGroupBox* typesGroup;
  platform::TExtListView* typeList;
  QGroupBox* thumbnailOptionsGroup;
  QLabel *thumbnailWidthLabel, *qualityLabel, *subfolderLabel, *prefixLabel;
  platform::TSpinEdit *thumbnailWidthEdit, *qualityEdit;
  QCheckBox* keepRatioBox;
  QLineEdit *subfolderEdit, *prefixEdit;
  // Balloons shown under a name field when what was typed was refused.
  QLabel *subfolderHint, *prefixHint, *pageNameHint;
  // Preferences
  QWidget* preferencesTab;
  QGroupBox* savingGroup;
  QCheckBox *saveFolderBox, *saveWindowStateBox, *saveGenerationBox, *saveErrorLogBox,
      *saveActionLogBox;
  QPushButton* resetButton;
  QGroupBox* languageGroup;
  QLabel *frenchFlag, *englishFlag, *otherLanguageLabel;
  QRadioButton *englishRadio, *frenchRadio, *otherLanguageRadio;
  QComboBox* languageList;

  TColorDialog backgroundColour{0x000000};
  TColorDialog textColour{0xFFFFFF};

  void MultipleFoldersBoxClick();
  void AddFolderButtonClick();
  void RemoveFoldersButtonClick();
  void TableBoxClick();
  void HeaderBoxClick();
  void FooterBoxClick();
  void BackgroundButtonClick();
  void TextColourButtonClick();
  void ResetButtonClick();
  void FrenchRadioClick();
  void EnglishRadioClick();
  void LanguageListChange();
  void FormClose();

  // Applies the page background and text colours to the panels and the preview.
  void SetBackgroundColor(std::uint32_t color);
  void SetTextColor(std::uint32_t color);

 private:
  void BuildOptionsTab();
  void BuildPagesTab();
  void BuildThumbnailsTab();
  void BuildPreferencesTab();
  void ConnectHelpTopics();
};

extern OptionsWindow* optionsWindow;
// Set by the reset button: the saved settings are erased at shutdown.
extern bool ResetRequested;

// The memo's lines, and replacing them.
std::vector<std::string> MemoLines(const QPlainTextEdit* memo);
void AppendMemoLine(QPlainTextEdit* memo, const std::string& line);
// True when `name` can stand as one plain path component: no "/", not "."
// or "..", and empty only when `mayBeEmpty`. The subfolder name, the
// thumbnail prefix and the page name must be such names.
bool IsPlainName(const std::string& name, bool mayBeEmpty);
