// The Options window: it shows the settings model and edits it; each control
// writes its value into the model as it changes, and shows the model's value
// when the model changes elsewhere.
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
#include <functional>
#include <vector>

#include "platform/widgets.h"
#include "settings/SettingsModel.h"

class OptionsWindow : public QWidget {
 public:
  explicit OptionsWindow(SettingsModel& model);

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
  // The page style: classic or gallery, and the gallery's own settings
  // (enabled when it is chosen).
  QGroupBox* styleGroup;
  QComboBox *pageStyleCombo, *pictureOrderCombo;
  QLabel *previewSizeLabel, *pictureOrderLabel;
  platform::TSpinEdit* previewSizeEdit;
  QCheckBox* linkOriginalsBox;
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

  void MultipleFoldersBoxClick();
  void AddFolderButtonClick();
  void RemoveFoldersButtonClick();
  void TableBoxClick();
  void HeaderBoxClick();
  void FooterBoxClick();
  void PageStyleComboChange();
  void BackgroundButtonClick();
  void TextColourButtonClick();
  void ResetButtonClick();
  void FrenchRadioClick();
  void EnglishRadioClick();
  void LanguageListChange();
  void FormClose();
  // Puts the captions of the language loaded last on the window.
  void ApplyTexts();

  // Sets the page background and text colours (as the colour dialogs do).
  void SetBackgroundColor(std::uint32_t color);
  void SetTextColor(std::uint32_t color);

  // Puts the model's values on the controls.
  void ShowSettings();
  // Adds one row per supported type to the picture-type list, with the
  // desktop's icons (the start-up builds them first).
  void FillTypeList();
  // The type list's headers and descriptions in the program's language.
  void ShowTypeTexts();
  // Offers the further languages in the list, the chosen one selected.
  void SetFurtherLanguages(const std::vector<std::string>& names);

 private:
  // Keeps a control and a setting together: `show` puts the setting on the
  // control, the control's own signal calls Change.
  void Bind(QCheckBox* box, bool Settings::*field);
  void Bind(platform::TSpinEdit* spin, int Settings::*field);
  void Bind(QLineEdit* edit, std::function<std::string&(Settings&)> field);
  // A choice of two: the first item false, the second true.
  void Bind(QComboBox* combo, bool Settings::*field);
  void Bind(QPlainTextEdit* memo, std::vector<std::string> Settings::*field);
  // Changes the model, unless the change comes from showing it.
  void Change(const std::function<void(Settings&)>& change);
  void ShowColours(const Settings& s);
  void BindSettings();
  void BuildOptionsTab();
  void BuildPagesTab();
  void BuildThumbnailsTab();
  void BuildPreferencesTab();
  void ConnectHelpTopics();

  SettingsModel& model_;
  bool showing_ = false;  // the model's values are being put on the controls
  std::string shownOtherLanguage_;
  std::vector<std::function<void(Settings&)>> shows_;
};

extern OptionsWindow* optionsWindow;
// Set by the reset button: the saved settings are erased at shutdown.
extern bool ResetRequested;

// The memo's lines.
std::vector<std::string> MemoLines(const QPlainTextEdit* memo);
