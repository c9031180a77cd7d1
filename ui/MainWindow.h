// The main window: the two generation commands, the run options, the
// counters, the statistics panel and the menu that opens the other windows.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QRadioButton>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/dirsearch.h"
#include "platform/widgets.h"
#include "settings/SettingsModel.h"

class MainWindow : public QMainWindow {
 public:
  explicit MainWindow(SettingsModel& model);
  // The settings the windows edit and the runs read.
  SettingsModel& Model() const { return model_; }

  platform::TFlatButton* makeThumbnailsButton;
  platform::TFlatButton* makePagesButton;
  QGroupBox* creationModeGroup;
  QRadioButton* recreateAllRadio;
  QRadioButton* updateOnlyRadio;
  QCheckBox* previewBox;
  QFrame* previewFrame;
  QLabel* previewImage;
  platform::TAnimate* searchAnimation;
  platform::TProgressBar3D* progressGauge;
  platform::TFlatButton* cancelButton;
  platform::TFlatButton* closeButton;
  QGroupBox* statisticsGroup;
  QCheckBox* statisticsBox;
  QLabel* statisticsImage;
  QFrame* countersPanel;
  QLabel *errorCountLabel, *errorCountText, *writtenCountLabel, *writtenCountText,
      *handledCountLabel, *handledCountText, *totalCountLabel;
  QFrame* statisticsPanel;
  QLabel *lastTimeText, *averageTimeText, *speedText, *elapsedText, *remainingText, *startTickText;
  QLabel *lastTimeLabel, *elapsedLabel, *remainingLabel, *startTickLabel, *averageTimeLabel,
      *speedLabel;
  QLabel *lastTimeUnit, *averageTimeUnit, *speedUnit;
  // The status line: the summary of the last run with a button that opens
  // its first page, and the folder the next run walks.
  QLabel* summaryLabel;
  platform::TFlatButton* openPageButton;
  QLabel* runFolderLabel;
  // What the errors counter shows: the errors of every run since the start.
  int errorsShown = 0;
  // The first page of the last page run; empty when none.
  std::string firstPage;
  platform::TImageList appImages;
  platform::TImageList popupImages;

  QMenu* fileMenu;
  QAction* closeAction;
  QMenu* generationMenu;
  QAction* statisticsAction;
  QAction* optionsAction;
  QMenu* viewMenu;
  QAction* logsAction;
  QMenu* helpMenu;
  QAction* helpAction;
  QAction* supportMailAction;
  QMenu* webMenu;
  QAction* makerHomeAction;
  QAction* galvoraHomeAction;
  QAction* newVersionAction;
  QAction* aboutAction;

  // Event handlers.
  void MakeThumbnailsButtonClick();
  void MakePagesButtonClick();
  void CancelButtonClick();
  void CloseButtonClick();
  void CloseActionClick();
  void StatisticsBoxClick();
  void StatisticsActionClick();
  void OptionsActionClick();
  void LogsActionClick();
  void AboutActionClick();
  void HelpActionClick();
  void SupportMailActionClick();
  void MakerHomeActionClick();
  void GalvoraHomeActionClick();
  void NewVersionActionClick();
  void OpenPageButtonClick();
  // Close request: false keeps the window open.
  bool FormCloseQuery();
  // The closing steps; false when saving failed (the program ends all the same).
  bool FormClose();
  void CloseButtonMouseMove();
  void CountersPanelMouseMove();
  void MakeThumbnailsButtonMouseMove();
  void MakePagesButtonMouseMove();
  void RecreateAllRadioMouseMove();
  void UpdateOnlyRadioMouseMove();
  void PreviewBoxMouseMove();
  void StatisticsBoxMouseMove();

  // Puts the captions of the language loaded last on the window.
  void ApplyTexts();

  // Called when a run ends. Cancel and Close share one place: a click meant
  // for Cancel that comes late must not close the program. So for a second
  // Close takes no click or key, and when the pointer rests on the button as
  // the run ends, it takes a mouse press only once the pointer has entered it
  // since (left it and come back).
  void RunEnded();
  // Called when a run's result has arrived: the program ends now when the
  // user closed the window during the run.
  void RunFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  // Puts the model's run options on the radio buttons and check boxes.
  void ShowSettings();

  SettingsModel& model_;

  std::optional<std::uint32_t> runEndTick_;
  bool closeAwaitsPointer_ = false;
  // The window was closed during a run: the program ends with the run.
  bool closeWhenRunEnds_ = false;
};

extern MainWindow* mainWindow;

// Design assets: the program's logo and the images of the two image lists.
QPixmap GalvoraLogo(const QString& subtitle = "Web gallery generator");
// The program's icon: the logo's stacked frames on its gradient, size × size pixels.
QPixmap GalvoraIcon(int size);
platform::TImageList MakeAppImages();
platform::TImageList MakePopupImages();
