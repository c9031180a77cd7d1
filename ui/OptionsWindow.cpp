#include "ui/OptionsWindow.h"

#include <QPalette>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

#include "app/SplashWindow.h"
#include "app/Startup.h"
#include "generation/Collection.h"
#include "generation/Pictures.h"
#include "i18n/Languages.h"
#include "platform/dialogs.h"
#include "settings/OptionsLists.h"
#include "settings/SettingsFile.h"
#include "ui/HelpWindow.h"
#include "ui/MainWindow.h"
#include "ui/RunStatus.h"
#include "ui/TypeIcons.h"

OptionsWindow* optionsWindow = nullptr;
bool ResetRequested = false;

namespace {

// The hint under a name field that was refused.
constexpr int kNameHintText = 11042;

QLineEdit* Edit(QWidget* parent, const char* text, int x, int y, int w) {
  auto* e = new QLineEdit(QString::fromUtf8(text), parent);
  e->setGeometry(x, y, w, 21);
  return e;
}

platform::TSpinEdit* Spin(QWidget* parent, int minV, int maxV, int v, int x, int y) {
  auto* s = new platform::TSpinEdit(parent, minV, maxV, v);
  s->setGeometry(x, y, 64, 21);
  return s;
}

QCheckBox* Check(QWidget* parent, const char* text, bool on, int x, int y, int w) {
  auto* c = new QCheckBox(QString::fromUtf8(text), parent);
  c->setGeometry(x, y, w, 17);
  c->setChecked(on);
  return c;
}

QFrame* ColorPanel(QWidget* parent, int x, int y) {
  auto* p = new QFrame(parent);
  p->setFrameStyle(QFrame::Box | QFrame::Plain);
  p->setAutoFillBackground(true);
  p->setGeometry(x, y, 41, 21);
  return p;
}

// Keeps a name field one plain path component. "/" is refused as it is
// typed or pasted; "." and ".." (and an empty subfolder name) may stand
// while typing, and leaving the field brings back its last plain name. The
// hint, a balloon under the field, says why until the field is entered again.
class PlainNameGuard : public QValidator {
 public:
  PlainNameGuard(QLineEdit* edit, bool mayBeEmpty)
      : QValidator(edit), edit_(edit), mayBeEmpty_(mayBeEmpty), last_(edit->text()) {
    // The field sits in a group box on a tab page; the balloon may cover the
    // rows below it, so it belongs to the page.
    QWidget* page = edit->parentWidget()->parentWidget();
    hint_ = new QLabel(page);
    hint_->setWordWrap(true);
    hint_->setFrameStyle(QFrame::Box | QFrame::Plain);
    hint_->setAutoFillBackground(true);
    hint_->setForegroundRole(QPalette::ToolTipText);
    hint_->setBackgroundRole(QPalette::ToolTipBase);
    hint_->hide();
    edit->setValidator(this);
    QObject::connect(edit, &QLineEdit::inputRejected, this, [this] {
      refused_ = true;
      ShowHint();
    });
    QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (IsPlainName(text.toStdString(), mayBeEmpty_)) last_ = text;
    });
    QObject::connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (!IsPlainName(text.toStdString(), mayBeEmpty_)) {
        ShowHint();
      } else if (!refused_) {
        hint_->hide();
      }
    });
    edit->installEventFilter(this);
  }
  QLabel* Hint() const { return hint_; }

  // After a refusal the balloon stays until the field is entered again.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == edit_ && event->type() == QEvent::FocusIn) {
      refused_ = false;
      hint_->hide();
    }
    return QValidator::eventFilter(watched, event);
  }

  State validate(QString& input, int&) const override {
    if (input.contains('/')) return Invalid;
    return IsPlainName(input.toStdString(), mayBeEmpty_) ? Acceptable : Intermediate;
  }
  void fixup(QString& input) const override {
    input = last_;
    refused_ = true;
    ShowHint();
  }

 private:
  void ShowHint() const {
    hint_->setText(QString::fromStdString(Text(kNameHintText)));
    // Right of the field, so the field the focus moves to stays in view.
    const QPoint at = edit_->mapTo(hint_->parentWidget(), QPoint(edit_->width() + 6, -4));
    const int width = std::max(120, std::min(280, hint_->parentWidget()->width() - at.x() - 4));
    hint_->setGeometry(at.x(), at.y(), width, hint_->heightForWidth(width) + 2);
    hint_->raise();
    hint_->show();
  }

  QLineEdit* edit_;
  QLabel* hint_;
  bool mayBeEmpty_;
  QString last_;
  mutable bool refused_ = false;  // something typed was refused since the field was entered
};

QColor ToQColor(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

void Paint(QWidget* w, QPalette::ColorRole role, std::uint32_t color) {
  QPalette p = w->palette();
  p.setColor(role, ToQColor(color));
  w->setPalette(p);
}

}  // namespace

OptionsWindow::OptionsWindow() {
  setWindowTitle("Options");
  setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(577, 489);
  platform::CenterOnScreen(this);
  optionsTabs = new QTabWidget(this);
  optionsTabs->setGeometry(0, 0, 577, 489);
  BuildOptionsTab();
  BuildPagesTab();
  BuildThumbnailsTab();
  BuildPreferencesTab();
  const auto& images = mainWindow->appImages;
  optionsTabs->addTab(foldersTab, images.Icon(7), "Options");
  optionsTabs->addTab(pagesTab, images.Icon(8), "Options des pages HTML");
  optionsTabs->addTab(thumbnailsTab, images.Icon(9), "Options des thumbnails");
  optionsTabs->addTab(preferencesTab, images.Icon(4), QString::fromUtf8("Préférence"));
  ConnectHelpTopics();
  platform::OnClose(this, [this] { FormClose(); });
}

void OptionsWindow::BuildOptionsTab() {
  foldersTab = new QWidget;
  foldersPanel = new QFrame(foldersTab);
  foldersPanel->setGeometry(4, 4, 563, 450);
  folderLabel = platform::MakeLabel(foldersPanel,
                                    "Chemin parent pour la génération des fichiers :", 8, 8, 400);
  folderTree = new platform::TLsDirTreeCombo(foldersPanel);
  folderTree->setGeometry(8, 28, 545, 22);
  folderTree->OnChange = [] { ShowRunFolder(); };
  folderTree->RefusedHint = [](const QString& typed) {
    return QString::fromStdString(Text(11076, typed.toStdString()));
  };
  multipleFoldersBox =
      Check(foldersPanel, "Générer à partir de plusieurs chemins", false, 8, 60, 400);
  addFolderButton =
      new QPushButton(QString::fromUtf8("Ajouter le chemin courant à la liste"), foldersPanel);
  addFolderButton->setGeometry(8, 84, 268, 25);
  addFolderButton->setEnabled(false);
  removeFoldersButton = new QPushButton(
      QString::fromUtf8("Effacer le chemin sélectionner de la liste"), foldersPanel);
  removeFoldersButton->setGeometry(284, 84, 268, 25);
  removeFoldersButton->setEnabled(false);
  folderListGroup = new QGroupBox(
      QString::fromUtf8("Liste des répertoires à partir desquels la génération s'effectuera"),
      foldersPanel);
  folderListGroup->setGeometry(8, 116, 545, 326);
  folderList = new QListWidget(folderListGroup);
  folderList->setGeometry(8, 20, 529, 298);
  folderList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  folderList->setEnabled(false);
  MultipleFoldersBoxClick();
  connect(multipleFoldersBox, &QCheckBox::toggled, this, [this] { MultipleFoldersBoxClick(); });
  connect(multipleFoldersBox, &QCheckBox::toggled, this, [] { ShowRunFolder(); });
  connect(folderList->model(), &QAbstractItemModel::rowsInserted, this, [] { ShowRunFolder(); });
  connect(folderList->model(), &QAbstractItemModel::rowsRemoved, this, [] { ShowRunFolder(); });
  connect(addFolderButton, &QPushButton::clicked, this, [this] { AddFolderButtonClick(); });
  connect(removeFoldersButton, &QPushButton::clicked, this, [this] { RemoveFoldersButtonClick(); });
}

void OptionsWindow::BuildPagesTab() {
  pagesTab = new QWidget;
  pageOptionsGroup =
      new QGroupBox(QString::fromUtf8("Options de création des pages HTML"), pagesTab);
  pageOptionsGroup->setGeometry(4, 4, 276, 160);
  pageTitleLabel = platform::MakeLabel(pageOptionsGroup, "Titre des pages", 8, 22, 130);
  pageTitleEdit = Edit(pageOptionsGroup, "Web", 140, 20, 128);
  pageNameLabel = platform::MakeLabel(pageOptionsGroup, "Nom des pages", 8, 48, 130);
  pageNameEdit = Edit(pageOptionsGroup, "Index", 140, 46, 128);
  pageNameHint = (new PlainNameGuard(pageNameEdit, true))->Hint();
  picturesPerPageLabel =
      platform::MakeLabel(pageOptionsGroup, "Nombre d'images par pages", 8, 74, 180);
  picturesPerPageEdit = Spin(pageOptionsGroup, 0, 1000, 0, 204, 72);
  firstPageNumberLabel =
      platform::MakeLabel(pageOptionsGroup, "Commencer la numérotation à", 8, 100, 190);
  firstPageNumberEdit = Spin(pageOptionsGroup, 0, 1000, 0, 204, 98);
  pictureBorderLabel =
      platform::MakeLabel(pageOptionsGroup, "Taille de la bordure de l'image", 8, 126, 190);
  pictureBorderEdit = Spin(pageOptionsGroup, 0, 100, 0, 204, 124);

  tableGroup = new QGroupBox(pagesTab);
  tableGroup->setGeometry(286, 4, 281, 160);
  tableBox = Check(tableGroup, "Placer les images dans un tableau", true, 8, 8, 260);
  tableColumnsLabel = platform::MakeLabel(tableGroup, "Nombre de colonnes", 8, 36, 150);
  tableColumnsEdit = Spin(tableGroup, 0, 100, 4, 200, 34);
  tableBorderLabel = platform::MakeLabel(tableGroup, "Largeur des colonnes", 8, 62, 150);
  tableBorderEdit = Spin(tableGroup, 0, 100, 3, 200, 60);
  tableAlignLabel = platform::MakeLabel(tableGroup, "Alignement du tableau", 8, 88, 150);
  tableAlignCombo = new QComboBox(tableGroup);
  tableAlignCombo->setEditable(true);
  tableAlignCombo->addItems({"Centree", "Droite", "Gauche"});
  tableAlignCombo->setGeometry(160, 86, 104, 21);
  fileSizeBox = Check(tableGroup, "Placer la taille sous les images", true, 8, 118, 260);

  coloursGroup = new QGroupBox(QString::fromUtf8("Sélectionner la couleur des pages"), pagesTab);
  coloursGroup->setGeometry(4, 168, 563, 76);
  backgroundImage = new QLabel(coloursGroup);
  backgroundImage->setGeometry(8, 22, 16, 16);
  backgroundImage->setPixmap(mainWindow->appImages.Icon(10).pixmap(16, 16));
  backgroundLabel = platform::MakeLabel(coloursGroup, "Couleur du fond", 28, 22, 110);
  backgroundPanel = ColorPanel(coloursGroup, 140, 20);
  backgroundButton = new QPushButton("...", coloursGroup);
  backgroundButton->setGeometry(186, 20, 25, 21);
  textColourImage = new QLabel(coloursGroup);
  textColourImage->setGeometry(8, 48, 16, 16);
  textColourImage->setPixmap(mainWindow->appImages.Icon(11).pixmap(16, 16));
  textColourLabel = platform::MakeLabel(coloursGroup, "Couleur du texte", 28, 48, 110);
  textColourPanel = ColorPanel(coloursGroup, 140, 46);
  textColourButton = new QPushButton("...", coloursGroup);
  textColourButton->setGeometry(186, 46, 25, 21);
  colourPreview = Edit(coloursGroup, "Demo", 240, 30, 310);
  colourPreview->setAutoFillBackground(true);
  SetBackgroundColor(backgroundColour.Color);
  SetTextColor(textColour.Color);

  codeTabs = new QTabWidget(pagesTab);
  codeTabs->setGeometry(4, 250, 563, 205);
  headerTab = new QWidget;
  headerBox =
      Check(headerTab, "Place le code HTML ci dessous au début du fichier", false, 4, 4, 500);
  headerMemo = new QPlainTextEdit(headerTab);
  headerMemo->setGeometry(4, 24, 549, 148);
  headerMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  headerMemo->setEnabled(false);
  footerTab = new QWidget;
  footerBox =
      Check(footerTab, "Place le code HTML ci dessous à la fin du fichier", false, 4, 4, 500);
  footerMemo = new QPlainTextEdit(footerTab);
  footerMemo->setGeometry(4, 24, 549, 148);
  footerMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  footerMemo->setEnabled(false);
  metaTab = new QWidget;
  const char* names[5] = {"KEYWORDS", "DESCRIPTION", "CATEGORY", "AUTHOR", "COPYRIGHT"};
  QLineEdit** edits[5] = {&keywordsEdit, &descriptionEdit, &categoryEdit, &authorEdit,
                          &copyrightEdit};
  for (int i = 0; i < 5; ++i) {
    metaLabels[i] = platform::MakeLabel(metaTab, (std::string("\"") + names[i] + "\"").c_str(), 8,
                                        8 + i * 30, 140);
    metaLabels[i]->setFont(QFont("Arial", 10, QFont::Bold));
    *edits[i] = Edit(metaTab, "", 150, 6 + i * 30, 395);
  }
  const auto& images = mainWindow->appImages;
  codeTabs->addTab(headerTab, images.Icon(13),
                   QString::fromUtf8("Code HTML à placer au début du fichier"));
  codeTabs->addTab(footerTab, images.Icon(14),
                   QString::fromUtf8("Code HTML à placer à la fin du fichier"));
  codeTabs->addTab(metaTab, images.Icon(15), "Contenue des Meta Name");
  codeTabs->setDocumentMode(false);

  connect(tableBox, &QCheckBox::toggled, this, [this] { TableBoxClick(); });
  connect(headerBox, &QCheckBox::toggled, this, [this] { HeaderBoxClick(); });
  connect(footerBox, &QCheckBox::toggled, this, [this] { FooterBoxClick(); });
  connect(backgroundButton, &QPushButton::clicked, this, [this] { BackgroundButtonClick(); });
  connect(textColourButton, &QPushButton::clicked, this, [this] { TextColourButtonClick(); });
}

void OptionsWindow::BuildThumbnailsTab() {
  thumbnailsTab = new QWidget;
  typesGroup = new QGroupBox(
      QString::fromUtf8("De quel type d'image doit'on faire la prévisualisation"), thumbnailsTab);
  typesGroup->setGeometry(4, 4, 563, 290);
  typeList = new platform::TExtListView(typesGroup);
  typeList->setGeometry(8, 20, 547, 262);
  typeList->setHeaderLabels({"Extension", "Support", "Description"});
  typeList->setColumnWidth(0, 80);
  typeList->setColumnWidth(1, 70);
  typeList->setColumnWidth(2, 350);
  thumbnailOptionsGroup = new QGroupBox("Options des thumbnails JPEG", thumbnailsTab);
  thumbnailOptionsGroup->setGeometry(4, 300, 563, 150);
  thumbnailWidthLabel =
      platform::MakeLabel(thumbnailOptionsGroup, "Largeurs des thumbnails", 8, 24, 180);
  thumbnailWidthEdit = Spin(thumbnailOptionsGroup, 1, 1000, 100, 190, 22);
  keepRatioBox =
      Check(thumbnailOptionsGroup, "Respecter le ratio des thumbnails?", true, 280, 24, 270);
  qualityLabel = platform::MakeLabel(thumbnailOptionsGroup, "Taux de compression", 8, 52, 180);
  qualityEdit = Spin(thumbnailOptionsGroup, 1, 100, 50, 190, 50);
  subfolderLabel =
      platform::MakeLabel(thumbnailOptionsGroup, "Nom des sous dossiers crées", 8, 84, 180);
  subfolderEdit = Edit(thumbnailOptionsGroup, "Smallprev", 190, 82, 160);
  prefixLabel = platform::MakeLabel(thumbnailOptionsGroup, "Préfixe des thumbnails", 8, 112, 180);
  prefixEdit = Edit(thumbnailOptionsGroup, "Small", 190, 110, 160);
  subfolderHint = (new PlainNameGuard(subfolderEdit, false))->Hint();
  prefixHint = (new PlainNameGuard(prefixEdit, true))->Hint();
}

void OptionsWindow::BuildPreferencesTab() {
  preferencesTab = new QWidget;
  savingGroup = new QGroupBox("Options de sauvegarde", preferencesTab);
  savingGroup->setGeometry(4, 4, 563, 190);
  saveFolderBox = Check(savingGroup, "Sauvegarder le chemin", true, 8, 22, 400);
  saveWindowStateBox = Check(savingGroup, "Sauvegarder l'état de la fenêtre", true, 8, 44, 400);
  saveGenerationBox =
      Check(savingGroup, "Sauvegarder les préférences de génération", true, 8, 66, 400);
  resetButton = new QPushButton(QString::fromUtf8("Réinitialiser les paramètres"), savingGroup);
  resetButton->setGeometry(8, 92, 240, 25);
  saveErrorLogBox =
      Check(savingGroup, "Sauvegarder / Restaurer la liste des erreurs", true, 8, 128, 400);
  saveActionLogBox =
      Check(savingGroup, "Sauvegarder / Restaurer la liste des actions", false, 8, 152, 400);
  languageGroup = new QGroupBox(QString::fromUtf8("Sélectionnez la langue"), preferencesTab);
  languageGroup->setGeometry(4, 200, 563, 110);
  englishFlag = new QLabel(languageGroup);
  englishFlag->setGeometry(8, 24, 20, 14);
  englishFlag->setPixmap(mainWindow->appImages.Icon(19).pixmap(16, 16));
  englishRadio = new QRadioButton("Anglais", languageGroup);
  englishRadio->setGeometry(32, 22, 200, 17);
  englishRadio->setChecked(true);
  frenchFlag = new QLabel(languageGroup);
  frenchFlag->setGeometry(8, 48, 20, 14);
  frenchFlag->setPixmap(mainWindow->appImages.Icon(20).pixmap(16, 16));
  frenchRadio = new QRadioButton(QString::fromUtf8("Français"), languageGroup);
  frenchRadio->setGeometry(32, 46, 200, 17);
  otherLanguageLabel = platform::MakeLabel(languageGroup, "Autre :", 8, 76, 60);
  otherLanguageRadio = new QRadioButton(languageGroup);
  otherLanguageRadio->setGeometry(70, 74, 200, 21);
  languageList = new QComboBox(languageGroup);
  languageList->setGeometry(70, 74, 200, 21);
  connect(resetButton, &QPushButton::clicked, this, [this] { ResetButtonClick(); });
  connect(frenchRadio, &QRadioButton::toggled, this, [this](bool on) {
    if (on) FrenchRadioClick();
  });
  connect(englishRadio, &QRadioButton::toggled, this, [this](bool on) {
    if (on) EnglishRadioClick();
  });
  connect(languageList, &QComboBox::activated, this, [this] { LanguageListChange(); });
}

void OptionsWindow::ConnectHelpTopics() {
  const std::pair<std::uint32_t, std::vector<QWidget*>> topics[] = {
      {111, {multipleFoldersBox, foldersPanel}},
      {112, {headerBox, headerMemo}},
      {113, {footerBox, footerMemo}},
      {114, {pageTitleEdit, pageTitleLabel}},
      {115, {pictureBorderEdit, pictureBorderLabel}},
      {116, {backgroundButton, backgroundPanel, backgroundImage, backgroundLabel}},
      {117, {textColourButton, textColourPanel, textColourImage, textColourLabel}},
      {118, {typesGroup}},
      {119, {thumbnailWidthEdit, thumbnailWidthLabel}},
      {120, {qualityEdit, qualityLabel}},
      {121, {keepRatioBox}},
      {122, {subfolderEdit, subfolderLabel}},
      {123, {prefixEdit, prefixLabel}},
      {133, {languageGroup}},
      {134, {frenchRadio, frenchFlag}},
      {135, {englishRadio, englishFlag}},
      {136, {otherLanguageLabel}},
      {137, {savingGroup}},
      {140, {resetButton}},
      {141, {pageNameEdit, pageNameLabel}},
      {142, {picturesPerPageEdit, picturesPerPageLabel}},
      {143, {firstPageNumberEdit, firstPageNumberLabel}},
      {144, {tableBox, tableGroup}},
      {145, {tableColumnsEdit, tableColumnsLabel}},
      {146, {tableBorderEdit, tableBorderLabel}},
      {147, {tableAlignLabel}},
      {148, {fileSizeBox}},
      {149, {colourPreview}},
      {150, {metaTab}},
  };
  for (const auto& [topic, controls] : topics) {
    for (QWidget* w : controls) {
      const std::uint32_t t = topic;
      platform::OnMouseMove(w, [t] { ShowHelpTopic(t); });
    }
  }
}

void OptionsWindow::FormCreate() {
  // 1. Version texts.
  ShowStartupStep(Text(11016));
  SetAboutVersionTexts();
  // 2. Picture types, folder, settings, language and log lists.
  ShowStartupStep(Text(11017));
  InitSystemImageList();
  FillTypeList(typeList);
  folderTree->SetSelectedPath(DefaultFolder());
  tableAlignCombo->setCurrentIndex(0);
  LoadSettings();
  // 3. Title.
  ShowStartupStep(Text(11018));
  mainWindow->setWindowTitle("Galvora");
  // 4. Help file and the program's folders.
  ShowStartupStep(Text(11019));
  PrepareProgramFolders();
  // 5.
  ShowStartupStep(Text(11020));
  ResetRequested = false;
  FileList->Clear();
  // 6. Pictures of the About window and glyphs of the main window.
  ShowStartupStep(Text(11021));
  SetStartupImages();
  // 7. Further languages.
  ShowStartupStep(Text(11022));
  ListLanguages();
  // 8. The start-up line.
  ShowStartupStep(Text(11025));
  AddStartupLine();
  // 9. The main window appears.
  ShowStartupStep(Text(11026));
  ShowRunFolder();
  mainWindow->show();
}

void OptionsWindow::MultipleFoldersBoxClick() {
  const bool on = multipleFoldersBox->isChecked();
  addFolderButton->setEnabled(on);
  removeFoldersButton->setEnabled(on);
  folderList->setEnabled(on);
  QPalette p = folderListGroup->palette();
  p.setColor(QPalette::WindowText,
             palette().color(on ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  folderListGroup->setPalette(p);
}

void OptionsWindow::AddFolderButtonClick() {
  AddPathToList(folderTree->SelectedPath(), folderList);
}

void OptionsWindow::RemoveFoldersButtonClick() {
  int i = 0;
  while (i < folderList->count()) {
    if (folderList->item(i)->isSelected()) {
      delete folderList->takeItem(i);
    } else {
      ++i;
    }
  }
}

void OptionsWindow::TableBoxClick() {
  const bool on = tableBox->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{
           tableColumnsLabel, tableColumnsEdit, tableBorderLabel, tableBorderEdit, tableAlignLabel,
           tableAlignCombo, fileSizeBox}) {
    w->setEnabled(on);
  }
}

void OptionsWindow::HeaderBoxClick() { headerMemo->setEnabled(headerBox->isChecked()); }
void OptionsWindow::FooterBoxClick() { footerMemo->setEnabled(footerBox->isChecked()); }

void OptionsWindow::SetBackgroundColor(std::uint32_t color) {
  backgroundColour.Color = color;
  Paint(backgroundPanel, QPalette::Window, color);
  Paint(colourPreview, QPalette::Base, color);
}

void OptionsWindow::SetTextColor(std::uint32_t color) {
  textColour.Color = color;
  Paint(textColourPanel, QPalette::Window, color);
  Paint(colourPreview, QPalette::Text, color);
}

void OptionsWindow::BackgroundButtonClick() {
  if (auto c = platform::PickColor(backgroundColour.Color, this)) SetBackgroundColor(*c);
}

void OptionsWindow::TextColourButtonClick() {
  if (auto c = platform::PickColor(textColour.Color, this)) SetTextColor(*c);
}

void OptionsWindow::ResetButtonClick() { ResetRequested = true; }
void OptionsWindow::FrenchRadioClick() { LoadLanguage("French"); }
void OptionsWindow::EnglishRadioClick() { LoadLanguage("English"); }

void OptionsWindow::LanguageListChange() {
  otherLanguageRadio->setChecked(true);
  LoadLanguage(languageList->currentText().toStdString());
}

void OptionsWindow::FormClose() {
  if (mainWindow) mainWindow->setEnabled(true);
}

bool IsPlainName(const std::string& name, bool mayBeEmpty) {
  if (name.empty()) return mayBeEmpty;
  return name.find('/') == std::string::npos && name != "." && name != "..";
}

std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  const QString text = memo->toPlainText();
  if (text.isEmpty()) return lines;
  for (const QString& l : text.split('\n')) lines.push_back(l.toStdString());
  return lines;
}

void AppendMemoLine(QPlainTextEdit* memo, const std::string& line) {
  memo->appendPlainText(QString::fromStdString(line));
}
