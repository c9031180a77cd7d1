/*
 * Builds the main window and its icons: controls at fixed places on a 587 × 498 client area, a
 * menu bar and a status bar, with glyphs and the logo drawn by QPainter. The run options and the
 * chosen folder live in the SettingsModel. A control writes to the model, and the model's Changed
 * signal sets the controls back only where they differ. Menu items open the options, log and About
 * windows after disabling this one, and those windows enable it again when they close. closeEvent
 * always refuses Qt's own close: it asks first while a run is under way, and defers the closing
 * steps to RunFinished.
 */
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLinearGradient>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>

#include "generation/Collection.h"
#include "generation/Generation.h"
#include "i18n/Languages.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "platform/ticks.h"
#include "ui/AboutWindow.h"
#include "ui/HelpWindow.h"
#include "ui/Keyboard.h"
#include "ui/LogWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"
#include "ui/RunStatus.h"
#include "ui/RunWindows.h"
#include "ui/Shutdown.h"

MainWindow* mainWindow = nullptr;

namespace {

// Glyphs drawn here rather than taken from a theme, so the program looks the
// same on every desktop.
QIcon DrawIcon(const std::function<void(QPainter&)>& draw) {
  // A 32-pixel pixmap drawn at scale 2, so every glyph is laid out on a 16-unit grid.
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(2, 2);
  draw(p);
  return QIcon(pm);
}

QIcon ThumbnailsGlyph() {
  return DrawIcon([](QPainter& p) {
    p.setPen(QColor(40, 70, 120));
    const QColor fills[4] = {QColor(120, 180, 240), QColor(120, 200, 120), QColor(240, 190, 90),
                             QColor(230, 120, 120)};
    for (int i = 0; i < 4; ++i) {
      p.setBrush(fills[i]);
      // A 2 × 2 grid of 6-unit squares at a 7-unit pitch; square 3 has its corner at (8.5, 8.5).
      p.drawRect(QRectF(1.5 + (i % 2) * 7, 1.5 + (i / 2) * 7, 6, 6));
    }
  });
}

QIcon PageGlyph() {
  return DrawIcon([](QPainter& p) {
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.setPen(QColor(30, 100, 200));
    // Five text lines, at y 4.5, 6.5, 8.5, 10.5 and 12.5.
    for (int y = 4; y <= 12; y += 2) p.drawLine(QPointF(5.5, y + 0.5), QPointF(10.5, y + 0.5));
  });
}

QIcon MailGlyph() {
  return DrawIcon([](QPainter& p) {
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(255, 250, 220));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
    p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
  });
}

QIcon WebGlyph() {
  return DrawIcon([](QPainter& p) {
    p.setPen(QPen(QColor(20, 90, 160), 1));
    p.setBrush(QColor(150, 200, 250));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
  });
}

QIcon StatsGlyph() {
  return DrawIcon([](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 130, 200));
    p.drawRect(QRectF(2, 9, 3, 6));
    p.setBrush(QColor(230, 140, 40));
    p.drawRect(QRectF(6.5, 5, 3, 10));
    p.setBrush(QColor(80, 170, 80));
    p.drawRect(QRectF(11, 2, 3, 13));
  });
}

// The logo's blue gradient, left to right over width.
QLinearGradient LogoGradient(qreal width) {
  QLinearGradient g(0, 0, width, 0);
  g.setColorAt(0, QColor(0, 70, 140));
  g.setColorAt(1, QColor(0, 150, 200));
  return g;
}

// The logo's three stacked frames, the first one's corner at origin.
void DrawLogoFrames(QPainter& p, QPointF origin) {
  for (int i = 0; i < 3; ++i) {
    p.setPen(QPen(Qt::white, 1.5));
    // Each frame is 9 units right of and 4 units below the one before, and more opaque: alpha 60,
    // 110 and 160.
    p.setBrush(QColor(255, 255, 255, 60 + 50 * i));
    p.drawRect(QRectF(origin.x() + i * 9, origin.y() + i * 4, 22, 22));
  }
}

}  // namespace

QPixmap GalvoraIcon(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 48-unit square: the frames span 40 × 30 units, centred.
  p.scale(size / 48.0, size / 48.0);
  p.setPen(Qt::NoPen);
  p.setBrush(LogoGradient(48));
  p.drawRoundedRect(QRectF(0, 0, 48, 48), 6, 6);
  DrawLogoFrames(p, QPointF(4, 9));
  return pm;
}

QPixmap GalvoraLogo(const QString& subtitle) {
  // The gradient fills the whole pixmap, so it needs no transparent fill first.
  QPixmap pm(440, 44);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(pm.rect(), LogoGradient(440));
  DrawLogoFrames(p, QPointF(10, 8));
  QFont f("DejaVu Sans", 20, QFont::Bold);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(60, 0, 380, 44), Qt::AlignVCenter | Qt::AlignLeft, "Galvora");
  QFont small("DejaVu Sans", 8);
  p.setFont(small);
  // The subtitle sits in the bottom-right corner, 8 pixels from the right edge and 4 from the
  // bottom.
  p.drawText(QRect(0, 0, 432, 40), Qt::AlignBottom | Qt::AlignRight, subtitle);
  return pm;
}

platform::TImageList MakeAppImages() {
  QStyle* s = QApplication::style();
  platform::TImageList list;
  // Callers pick icons by index with Icon(n), so the order here is fixed. The log tabs use 3,
  // Close 16, Statistics 6, Options 4, Logs 8, Help 21, the support mail 18, the web menu and the
  // open-page button 19, and the web items 20.
  list.images.resize(23);
  list.images[0] = s->standardIcon(QStyle::SP_DialogApplyButton);
  list.images[1] = s->standardIcon(QStyle::SP_FileDialogNewFolder);
  list.images[2] = s->standardIcon(QStyle::SP_DialogOpenButton);
  list.images[3] = s->standardIcon(QStyle::SP_FileDialogDetailedView);
  list.images[4] = s->standardIcon(QStyle::SP_FileDialogContentsView);
  list.images[5] = s->standardIcon(QStyle::SP_MessageBoxInformation);
  list.images[6] = StatsGlyph();
  list.images[7] = s->standardIcon(QStyle::SP_DirIcon);
  list.images[8] = PageGlyph();
  list.images[9] = ThumbnailsGlyph();
  list.images[10] = s->standardIcon(QStyle::SP_DriveHDIcon);
  list.images[11] = s->standardIcon(QStyle::SP_DialogSaveButton);
  list.images[12] = s->standardIcon(QStyle::SP_BrowserReload);
  list.images[13] = s->standardIcon(QStyle::SP_ArrowUp);
  list.images[14] = s->standardIcon(QStyle::SP_ArrowDown);
  list.images[15] = s->standardIcon(QStyle::SP_FileDialogInfoView);
  list.images[16] = s->standardIcon(QStyle::SP_DialogCloseButton);
  list.images[17] = s->standardIcon(QStyle::SP_ComputerIcon);
  list.images[18] = MailGlyph();
  list.images[19] = WebGlyph();
  list.images[20] = WebGlyph();
  list.images[21] = s->standardIcon(QStyle::SP_DialogHelpButton);
  list.images[22] = ThumbnailsGlyph();
  return list;
}

platform::TImageList MakePopupImages() {
  QStyle* s = QApplication::style();
  // Index 0 is the stop icon, 1 the play icon and 2 the trash icon, as the log window's popup menu
  // uses them.
  return {{s->standardIcon(QStyle::SP_BrowserStop), s->standardIcon(QStyle::SP_MediaPlay),
           s->standardIcon(QStyle::SP_TrashIcon)}};
}

MainWindow::MainWindow(SettingsModel& model) : model_(model) {
  setWindowTitle("Galvora");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  appImages = MakeAppImages();
  popupImages = MakePopupImages();

  auto* client = new QWidget(this);
  client->setFixedSize(587, 498);
  setCentralWidget(client);

  makeThumbnailsButton =
      new platform::TFlatButton(client, QString::fromUtf8("Générer les thumbnails"));
  makeThumbnailsButton->setGeometry(16, 16, 369, 25);
  makePagesButton = new platform::TFlatButton(client, QString::fromUtf8("Générer les pages HTML"));
  makePagesButton->setGeometry(16, 48, 369, 25);

  creationModeGroup = new QGroupBox(QString::fromUtf8("Option de création"), client);
  creationModeGroup->setGeometry(392, 16, 179, 57);
  recreateAllRadio = new QRadioButton(QString::fromUtf8("Tout recrée"), creationModeGroup);
  recreateAllRadio->setGeometry(8, 16, 160, 17);
  updateOnlyRadio = new QRadioButton("Uniquement mettre a jour", creationModeGroup);
  updateOnlyRadio->setGeometry(8, 34, 165, 17);

  previewBox = new QCheckBox(
      QString::fromUtf8("Activer la prévisualisation des thumbnails crées :"), client);
  previewBox->setGeometry(14, 100, 248, 17);

  previewFrame = new QFrame(client);
  previewFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  previewFrame->setGeometry(265, 96, 312, 261);
  previewImage = new QLabel(client);
  previewImage->setGeometry(267, 98, 308, 257);
  previewImage->setAlignment(Qt::AlignCenter);

  searchAnimation = new platform::TAnimate(client);
  searchAnimation->setGeometry(96, 208, 80, 50);
  searchAnimation->hide();

  progressGauge = new platform::TProgressBar3D(client);
  progressGauge->setGeometry(8, 288, 254, 20);
  progressGauge->setStyleSheet("QProgressBar { color: blue; }");
  progressGauge->hide();

  // Cancel and Close share one place. Only one of them is shown at a time, and FormCloseQuery
  // takes a hidden Close button to mean a run is under way.
  cancelButton = new platform::TFlatButton(client, "Abandonner l'action courante");
  cancelButton->setGeometry(8, 317, 254, 41);
  cancelButton->hide();
  closeButton = new platform::TFlatButton(client, "Fermer");
  closeButton->setGeometry(8, 317, 254, 41);

  statisticsGroup = new QGroupBox("Statistiques", client);
  statisticsGroup->setGeometry(8, 370, 569, 121);
  statisticsBox =
      new QCheckBox(QString::fromUtf8("Activer les statistiques avancés :"), statisticsGroup);
  statisticsBox->setGeometry(8, 16, 280, 17);
  statisticsImage = new QLabel(statisticsGroup);
  statisticsImage->setGeometry(16, 52, 64, 64);
  statisticsImage->setPixmap(StatsGlyph().pixmap(48, 48));

  countersPanel = new QFrame(client);
  countersPanel->setGeometry(90, 416, 210, 65);
  errorCountLabel = platform::MakeLabel(countersPanel, "0", 0, 2, 40, 13);
  errorCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  errorCountText =
      platform::MakeLabel(countersPanel, "Erreurs d'exécutions interceptées.", 46, 2, 164, 13);
  writtenCountLabel = platform::MakeLabel(countersPanel, "0", 0, 17, 40, 13);
  writtenCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  writtenCountText =
      platform::MakeLabel(countersPanel, "Nouveaux fichiers créés.", 46, 17, 164, 13);
  handledCountLabel = platform::MakeLabel(countersPanel, "0", 0, 32, 40, 13);
  handledCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  handledCountText = platform::MakeLabel(countersPanel, "Fichiers traités sur:", 46, 32, 110, 13);
  totalCountLabel = platform::MakeLabel(countersPanel, "0", 156, 32, 50, 13);

  statisticsPanel = new QFrame(client);
  statisticsPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
  statisticsPanel->setGeometry(310, 385, 262, 102);
  lastTimeText =
      platform::MakeLabel(statisticsPanel, "Dernier thumbnail généré en :", 4, 4, 150, 13);
  averageTimeText =
      platform::MakeLabel(statisticsPanel, "Temps de génération moyen :", 4, 19, 150, 13);
  speedText = platform::MakeLabel(statisticsPanel, "Soit environ :", 4, 34, 150, 13);
  elapsedText = platform::MakeLabel(statisticsPanel, "Lancer depuis :", 4, 49, 150, 13);
  remainingText = platform::MakeLabel(statisticsPanel, "Il reste environ :", 4, 64, 150, 13);
  startTickText = platform::MakeLabel(statisticsPanel, "Lancer à :", 4, 79, 150, 13);
  lastTimeLabel = platform::MakeLabel(statisticsPanel, "0", 155, 4, 52, 13);
  averageTimeLabel = platform::MakeLabel(statisticsPanel, "0", 155, 19, 52, 13);
  speedLabel = platform::MakeLabel(statisticsPanel, "0", 155, 34, 52, 13);
  elapsedLabel = platform::MakeLabel(statisticsPanel, "0", 155, 49, 104, 13);
  remainingLabel = platform::MakeLabel(statisticsPanel, "0", 155, 64, 104, 13);
  startTickLabel = platform::MakeLabel(statisticsPanel, "", 155, 79, 104, 13);
  lastTimeUnit = platform::MakeLabel(statisticsPanel, "1/1000 S", 209, 4, 50, 13);
  averageTimeUnit = platform::MakeLabel(statisticsPanel, "1/1000 S", 209, 19, 50, 13);
  speedUnit = platform::MakeLabel(statisticsPanel, "IMG/S", 209, 34, 50, 13);
  for (QLabel* l :
       {lastTimeLabel, elapsedLabel, remainingLabel, startTickLabel, averageTimeLabel, speedLabel})
    l->setStyleSheet("color: blue;");

  BuildMenu();

  summaryLabel = new QLabel(this);
  openPageButton = new platform::TFlatButton(this, QString::fromUtf8("Ouvrir la première page"));
  openPageButton->setIcon(appImages.Icon(19));
  openPageButton->hide();
  summaryLabel->setContentsMargins(4, 0, 0, 0);
  runFolderLabel = new QLabel(this);
  runFolderLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  runFolderLabel->setContentsMargins(4, 0, 8, 0);
  statusBar()->setSizeGripEnabled(false);
  // The summary takes the free width. The folder label is a permanent widget, so status messages
  // never cover it.
  statusBar()->addWidget(summaryLabel, 1);
  statusBar()->addWidget(openPageButton);
  statusBar()->addPermanentWidget(runFolderLabel);
  connect(openPageButton, &QToolButton::clicked, this, [this] { OpenPageButtonClick(); });
  // A folder dropped from a file manager becomes the chosen folder.
  platform::AcceptFolderDrops(this, [this](const std::string& folder) {
    model_.Update([&](Settings& s) {
      // Trailing slashes are cut but one character is kept: "/photos//" becomes "/photos", and "/"
      // stays "/".
      s.folder = folder;
      while (s.folder.size() > 1 && s.folder.back() == '/') s.folder.pop_back();
    });
  });

  connect(makeThumbnailsButton, &QToolButton::clicked, this,
          [this] { MakeThumbnailsButtonClick(); });
  connect(makePagesButton, &QToolButton::clicked, this, [this] { MakePagesButtonClick(); });
  connect(cancelButton, &QToolButton::clicked, this, [this] { CancelButtonClick(); });
  connect(closeButton, &QToolButton::clicked, this, [this] { CloseButtonClick(); });
  // Clicks on Close just after a run ends are screened by eventFilter.
  closeButton->installEventFilter(this);
  // The box has two handlers: this one enables its labels, and the one below stores the choice.
  connect(statisticsBox, &QCheckBox::toggled, this, [this] { StatisticsBoxClick(); });
  platform::OnMouseMove(closeButton, [this] { CloseButtonMouseMove(); });
  platform::OnMouseMove(countersPanel, [this] { CountersPanelMouseMove(); });
  platform::OnMouseMove(makeThumbnailsButton, [this] { MakeThumbnailsButtonMouseMove(); });
  platform::OnMouseMove(makePagesButton, [this] { MakePagesButtonMouseMove(); });
  platform::OnMouseMove(recreateAllRadio, [this] { RecreateAllRadioMouseMove(); });
  platform::OnMouseMove(updateOnlyRadio, [this] { UpdateOnlyRadioMouseMove(); });
  platform::OnMouseMove(previewBox, [this] { PreviewBoxMouseMove(); });
  platform::OnMouseMove(statisticsBox, [this] { StatisticsBoxMouseMove(); });

  // The run options are the model's.
  auto setMode = [this](ThumbnailMode mode) {
    // Only the radio that turns on writes. The other radio's toggled(false) leaves the model
    // alone, so a switch is stored once.
    return [this, mode](bool on) {
      if (on) model_.Update([mode](Settings& s) { s.thumbnailMode = mode; });
    };
  };
  connect(recreateAllRadio, &QRadioButton::toggled, this, setMode(ThumbnailMode::RecreateAll));
  connect(updateOnlyRadio, &QRadioButton::toggled, this, setMode(ThumbnailMode::UpdateOnly));
  connect(previewBox, &QCheckBox::toggled, this,
          [this](bool on) { model_.Update([on](Settings& s) { s.preview = on; }); });
  connect(statisticsBox, &QCheckBox::toggled, this,
          [this](bool on) { model_.Update([on](Settings& s) { s.statistics = on; }); });
  ShowSettings();
  // Called directly because setChecked emits nothing when the box already has the model's value,
  // and the labels would then keep their initial enabled state.
  StatisticsBoxClick();
  // ShowSettings only touches controls that differ from the model, so a control's own write does
  // not echo back through this signal.
  connect(&model_, &SettingsModel::Changed, this, [this] {
    ShowSettings();
    ShowRunFolder();
  });
  connect(&LanguageChanges(), &LanguageNotifier::Changed, this, [this] { ApplyTexts(); });

  adjustSize();
  // The window is fixed at the size of its content, menu and status bar included.
  setFixedSize(sizeHint());
  platform::CenterOnScreen(this);
}

void MainWindow::ShowSettings() {
  const Settings s = model_.Get();
  const std::pair<QRadioButton*, ThumbnailMode> modes[] = {
      {recreateAllRadio, ThumbnailMode::RecreateAll}, {updateOnlyRadio, ThumbnailMode::UpdateOnly}};
  for (const auto& [radio, mode] : modes) {
    if (radio->isChecked() == (s.thumbnailMode == mode)) continue;
    // With neither mode chosen (a hand-edited file) both buttons are off.
    radio->setAutoExclusive(false);
    radio->setChecked(s.thumbnailMode == mode);
    radio->setAutoExclusive(true);
  }
  if (previewBox->isChecked() != s.preview) previewBox->setChecked(s.preview);
  if (statisticsBox->isChecked() != s.statistics) statisticsBox->setChecked(s.statistics);
}

void MainWindow::BuildMenu() {
  fileMenu = menuBar()->addMenu("Fichier");
  closeAction = fileMenu->addAction(appImages.Icon(16), "Fermer");
  generationMenu = menuBar()->addMenu(QString::fromUtf8("Génération de fichiers"));
  statisticsAction =
      generationMenu->addAction(appImages.Icon(6), QString::fromUtf8("Statistiques d'exécution"));
  generationMenu->addSeparator();
  optionsAction = generationMenu->addAction(appImages.Icon(4), "Options...");
  viewMenu = menuBar()->addMenu("Affichage");
  logsAction = viewMenu->addAction(appImages.Icon(8), "Erreurs et Log...");
  helpMenu = menuBar()->addMenu("Aide");
  helpAction = helpMenu->addAction(appImages.Icon(21), "Aide...");
  // F1 opens the help from any control of this window, without going through the menu.
  helpAction->setShortcut(Qt::Key_F1);
  helpMenu->addSeparator();
  supportMailAction = helpMenu->addAction(appImages.Icon(18), "Send a Email to support...");
  helpMenu->addSeparator();
  webMenu = helpMenu->addMenu(appImages.Icon(19), "Web pages");
  // Its caption comes only from ApplyTexts (key "0711").
  makerHomeAction = webMenu->addAction(appImages.Icon(20), "");
  webMenu->addSeparator();
  galvoraHomeAction = webMenu->addAction(appImages.Icon(20), "Galvora Home Page...");
  newVersionAction = webMenu->addAction(appImages.Icon(20), "Check for new version of Galvora...");
  helpMenu->addSeparator();
  aboutAction = helpMenu->addAction(appImages.Icon(5), "A propos...");

  connect(closeAction, &QAction::triggered, this, [this] { CloseActionClick(); });
  connect(statisticsAction, &QAction::triggered, this, [this] { StatisticsActionClick(); });
  connect(optionsAction, &QAction::triggered, this, [this] { OptionsActionClick(); });
  connect(logsAction, &QAction::triggered, this, [this] { LogsActionClick(); });
  connect(helpAction, &QAction::triggered, this, [this] { HelpActionClick(); });
  connect(supportMailAction, &QAction::triggered, this, [this] { SupportMailActionClick(); });
  connect(makerHomeAction, &QAction::triggered, this, [this] { MakerHomeActionClick(); });
  connect(galvoraHomeAction, &QAction::triggered, this, [this] { GalvoraHomeActionClick(); });
  connect(newVersionAction, &QAction::triggered, this, [this] { NewVersionActionClick(); });
  connect(aboutAction, &QAction::triggered, this, [this] { AboutActionClick(); });
  // The mnemonics are given once the whole menu exists. ApplyTexts gives them again after each
  // language switch.
  GiveMnemonics(menuBar());
}

void MainWindow::ApplyTexts() {
  // Each language key with the controls that show its caption. "0004" serves both the Close item
  // and the Close button.
  const std::pair<const char*, std::vector<QObject*>> captions[] = {
      {"0000", {helpMenu}},         {"0001", {fileMenu}},
      {"0002", {viewMenu}},         {"0200", {generationMenu}},
      {"1100", {statisticsAction}}, {"0004", {closeAction, closeButton}},
      {"0005", {cancelButton}},     {"1101", {makeThumbnailsButton}},
      {"1102", {makePagesButton}},  {"1103", {creationModeGroup}},
      {"1104", {recreateAllRadio}}, {"1105", {updateOnlyRadio}},
      {"1106", {previewBox}},       {"1107", {statisticsGroup}},
      {"1108", {statisticsBox}},    {"1109", {errorCountText}},
      {"1110", {writtenCountText}}, {"1111", {handledCountText}},
      {"1112", {lastTimeText}},     {"1113", {averageTimeText}},
      {"1114", {speedText}},        {"1115", {elapsedText}},
      {"1116", {remainingText}},    {"1117", {startTickText}},
      {"0711", {makerHomeAction}},  {"0712", {galvoraHomeAction}},
      {"0713", {newVersionAction}}, {"0714", {supportMailAction}},
      {"0715", {webMenu}},          {"0716", {aboutAction}},
  };
  for (const auto& [key, controls] : captions) {
    for (QObject* c : controls) platform::SetCaption(c, Caption(key));
  }
  // Menu items that open a window end with points.
  platform::SetCaption(helpAction, Caption("0000") + "...");
  ShowRunSummary();
  ShowRunFolder();
  platform::SetCaption(optionsAction, Caption("1200") + "...");
  platform::SetCaption(logsAction, Caption("0500") + "...");
  // Mnemonics come last, after every caption they are chosen from has been set.
  GiveMnemonics(menuBar());
}

void MainWindow::MakeThumbnailsButtonClick() { StartRun(false); }
void MainWindow::MakePagesButtonClick() { StartRun(true); }
// Only sets the flag. The run stops in its own time, and the window changes with it.
void MainWindow::CancelButtonClick() { AbortRequested = true; }
void MainWindow::CloseButtonClick() { close(); }
// The menu item closes through the button's click, so both take the same path to closeEvent.
void MainWindow::CloseActionClick() { closeButton->click(); }

void MainWindow::StatisticsBoxClick() {
  const bool on = statisticsBox->isChecked();
  for (QLabel* l : {lastTimeText, averageTimeText, speedText, elapsedText, remainingText,
                    startTickText, lastTimeLabel, elapsedLabel, remainingLabel, startTickLabel,
                    averageTimeLabel, speedLabel, lastTimeUnit, averageTimeUnit, speedUnit}) {
    l->setEnabled(on);
  }
}

// Checking the box fires its toggled handlers. When it is already checked, nothing changes.
void MainWindow::StatisticsActionClick() { statisticsBox->setChecked(true); }

void MainWindow::OptionsActionClick() {
  // The window opened enables this one again through ReturnTo when it closes.
  setEnabled(false);
  ShowActive(optionsWindow, FirstControl(optionsWindow));
  // A help window already shown moves beside the window just opened, so it hides none of it.
  if (helpWindow->isVisible()) PlaceHelpBeside(optionsWindow);
}

void MainWindow::LogsActionClick() {
  setEnabled(false);
  // The log window always opens on the actions tab. Through its currentChanged handler, this also
  // stores that tab in the settings.
  logWindow->logTabs->setCurrentWidget(logWindow->actionsTab);
  ShowActive(logWindow, logWindow->actionLog);
  if (helpWindow->isVisible()) PlaceHelpBeside(logWindow);
}

void MainWindow::AboutActionClick() {
  setEnabled(false);
  ShowActive(aboutWindow, aboutWindow->closeButton);
  if (helpWindow->isVisible()) PlaceHelpBeside(aboutWindow);
}

void MainWindow::HelpActionClick() {
  // Placed beside this window only when it appears, so a help window the user moved keeps its
  // place.
  if (!helpWindow->isVisible()) PlaceHelpBeside(this);
  helpWindow->show();
  helpWindow->raise();
}

// The Help menu's items reuse the About window's link handlers, with this window as sender.
void MainWindow::SupportMailActionClick() { aboutWindow->SupportLinkClick(this); }
void MainWindow::MakerHomeActionClick() { aboutWindow->MakerHomeLinkClick(this); }
void MainWindow::GalvoraHomeActionClick() { aboutWindow->GalvoraHomeLinkClick(this); }
void MainWindow::NewVersionActionClick() { aboutWindow->DownloadLinkClick(this); }

void MainWindow::OpenPageButtonClick() {
  // With no page made yet there is nothing to open.
  if (firstPage.empty()) return;
  platform::ShellOpen(
      QUrl::fromLocalFile(QString::fromStdString(firstPage)).toString().toStdString());
}

void MainWindow::CloseButtonMouseMove() { ShowHelpTopic(100); }
void MainWindow::CountersPanelMouseMove() { ShowHelpTopic(103); }
void MainWindow::MakeThumbnailsButtonMouseMove() { ShowHelpTopic(104); }
void MainWindow::MakePagesButtonMouseMove() { ShowHelpTopic(105); }
void MainWindow::RecreateAllRadioMouseMove() { ShowHelpTopic(106); }
void MainWindow::UpdateOnlyRadioMouseMove() { ShowHelpTopic(107); }
void MainWindow::PreviewBoxMouseMove() { ShowHelpTopic(110); }
// The advanced-statistics box explains itself with the topic no other control shows.
void MainWindow::StatisticsBoxMouseMove() { ShowHelpTopic(109); }

bool MainWindow::FormCloseQuery() {
  // A visible Close button means no run is under way, so the window may close without a question.
  if (!closeButton->isHidden()) return true;
  // The question is the Cancel button's caption, asked with OK and Cancel. Only OK lets the
  // closing go on.
  const platform::Answer a =
      platform::ShowMessage({cancelButton->text().toStdString(), "", platform::Buttons::OkCancel,
                             platform::Icon::Warning});
  return a == platform::Answer::Ok;
}

bool MainWindow::FormClose() { return RunClosingSteps(); }

void MainWindow::RunFinished() {
  // Set by closeEvent when the window was closed during a run, so the closing steps run once the
  // run has ended.
  if (closeWhenRunEnds_) FormClose();
}

void MainWindow::RunEnded() {
  // Start of the one-second span in which eventFilter screens the Close button.
  runEndTick_ = platform::GetTickCount();
  const QPoint pointer = closeButton->mapFromGlobal(QCursor::pos());
  // Close appears where Cancel was. A pointer already over that spot when the run ends may still
  // be aiming at Cancel, so its clicks wait until it leaves and comes back. underMouse alone can
  // be stale for a button that was hidden.
  closeAwaitsPointer_ = closeButton->underMouse() || closeButton->rect().contains(pointer);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Before any run has ended, nothing is screened.
  if (watched != closeButton || !runEndTick_) return false;
  const bool firstSecond = platform::GetTickCount() - *runEndTick_ < 1000;
  switch (event->type()) {
    case QEvent::Enter:
      // Entering the button again means the pointer left it, so its clicks count once more.
      closeAwaitsPointer_ = false;
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // Returning true drops the click. For example, a click 400 ms after the end is dropped, and
      // so is one at 1500 ms while the pointer has not left the button since the run ended.
      return firstSecond || closeAwaitsPointer_;
    case QEvent::KeyPress:
      // Keys are dropped only in the first second.
      return firstSecond;
    default:
      return false;
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window stays on screen: the program ends when the message loop
  // regains control, after a run still under way has finished.
  event->ignore();
  // When the user declines, the window simply stays open.
  if (!FormCloseQuery()) return;
  if (WindowRunUnderWay()) {
    // The run stops as Cancel stops it; the closing steps follow its last line.
    AbortRequested = true;
    closeWhenRunEnds_ = true;
    return;
  }
  // No run is under way, so the closing steps run at once.
  FormClose();
}
