/*
 * Builds the options window's four tabs and keeps every control in step with the shared
 * SettingsModel in both directions. Each Bind adds a show closure to shows_, which copies one
 * setting onto its control only when the two differ. It also connects the control's change signal
 * to Change, which writes the edit into the model through Update. ShowSettings runs every show
 * closure with showing_ set, so the signals those writes raise are not fed back as edits; it runs
 * at construction and on each model Changed. Captions follow the loaded language through
 * ApplyTexts, and PlainNameGuard keeps the name fields single path components.
 */
#include "ui/OptionsWindow.h"

#include <QPalette>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <array>

#include "generation/Pictures.h"
#include "i18n/Languages.h"
#include "platform/dialogs.h"
#include "settings/SettingsFile.h"
#include "ui/HelpWindow.h"
#include "ui/Keyboard.h"
#include "ui/MainWindow.h"
#include "ui/RunStatus.h"
#include "ui/TypeIcons.h"

// Global handle to the options window; it starts null.
OptionsWindow* optionsWindow = nullptr;
// Set to true by ResetButtonClick; nothing in this file clears it or reads it.
bool ResetRequested = false;

namespace {

// The colour sample's word, added since the first language files.
constexpr int kColourSampleKey = 11852;

// The hint under a name field that was refused.
constexpr int kNameHintText = 11042;

// Builds a line edit with UTF-8 text at a fixed place; every field is 21 pixels high, so its row
// lines up with the spin edits and colour panels built the same way.
QLineEdit* Edit(QWidget* parent, const char* text, int x, int y, int w) {
  auto* e = new QLineEdit(QString::fromUtf8(text), parent);
  e->setGeometry(x, y, w, 21);
  return e;
}

// Its range and value come from the setting it is bound to.
platform::TSpinEdit* Spin(QWidget* parent, int x, int y) {
  // Each spin edit made here is passed to Bind in BindSettings, which replaces this zero range
  // with the one SettingRangeOf gives for its field.
  auto* s = new platform::TSpinEdit(parent, 0, 0, 0);
  s->setGeometry(x, y, 64, 21);
  return s;
}

QCheckBox* Check(QWidget* parent, const char* text, int x, int y, int w) {
  auto* c = new QCheckBox(QString::fromUtf8(text), parent);
  c->setGeometry(x, y, w, 17);
  return c;
}

// A boxed swatch that ShowColours paints on its Window role; autoFillBackground is what makes that
// palette colour fill the frame at all.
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
  // The guard is parented to its field, so the field owns it. last_ starts as the field's text,
  // which is empty for every field built in this file because the model's values only arrive later
  // through ShowSettings.
  PlainNameGuard(QLineEdit* edit, bool mayBeEmpty)
      : QValidator(edit), edit_(edit), mayBeEmpty_(mayBeEmpty), last_(edit->text()) {
    // The field sits in a group box on a tab page; the balloon may cover the
    // rows below it, so it belongs to the page.
    QWidget* page = edit->parentWidget()->parentWidget();
    // The hint uses the tool-tip colours of the palette and stays hidden until a name is refused
    // or left not yet plain.
    hint_ = new QLabel(page);
    hint_->setWordWrap(true);
    hint_->setFrameStyle(QFrame::Box | QFrame::Plain);
    hint_->setAutoFillBackground(true);
    hint_->setForegroundRole(QPalette::ToolTipText);
    hint_->setBackgroundRole(QPalette::ToolTipBase);
    hint_->hide();
    // Installing the validator makes QLineEdit call validate on every keystroke and paste; an
    // Invalid result leaves the text as it was and raises inputRejected.
    edit->setValidator(this);
    // A refusal sets refused_, so a later plain edit does not hide the hint; only the field
    // getting focus again ends it.
    QObject::connect(edit, &QLineEdit::inputRejected, this, [this] {
      refused_ = true;
      ShowHint();
    });
    // textChanged fires for setText from the model as well as for typing, so a name shown from the
    // settings also becomes the one fixup brings back.
    QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (IsPlainName(text.toStdString(), mayBeEmpty_)) last_ = text;
    });
    // textEdited fires only for the user's own edits: a text that is not yet plain (such as "."
    // while typing) shows the hint, and a plain one hides it unless a refusal is still standing.
    QObject::connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (!IsPlainName(text.toStdString(), mayBeEmpty_)) {
        ShowHint();
      } else if (!refused_) {
        hint_->hide();
      }
    });
    // The guard watches its own field for FocusIn, the event that ends a standing refusal.
    edit->installEventFilter(this);
  }
  QLabel* Hint() const { return hint_; }

  // After a refusal the balloon stays until the field is entered again.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == edit_ && event->type() == QEvent::FocusIn) {
      refused_ = false;
      hint_->hide();
    }
    // The base filter returns false, so the field still handles its focus event as usual.
    return QValidator::eventFilter(watched, event);
  }

  // Three outcomes: any "/" is Invalid, so the key or paste is refused outright; a text
  // IsPlainName rejects, such as "..", is Intermediate and may stand while typing; anything else
  // is Acceptable. Intermediate also makes hasAcceptableInput false, which the line-edit Bind
  // relies on to keep such text out of the model.
  State validate(QString& input, int&) const override {
    if (input.contains('/')) return Invalid;
    return IsPlainName(input.toStdString(), mayBeEmpty_) ? Acceptable : Intermediate;
  }
  // QLineEdit calls fixup when editing ends on a text that is not Acceptable. Putting back last_
  // restores the last plain name: typing ".." into a field that showed "thumbs" brings back
  // "thumbs" on leaving. Being const, it needs refused_ to be mutable.
  void fixup(QString& input) const override {
    input = last_;
    refused_ = true;
    ShowHint();
  }

 private:
  // Text and place are worked out on every call, so the hint follows the current language and the
  // field's current size.
  void ShowHint() const {
    hint_->setText(QString::fromStdString(Text(kNameHintText)));
    // Right of the field, so the field the focus moves to stays in view.
    const QPoint at = edit_->mapTo(hint_->parentWidget(), QPoint(edit_->width() + 6, -4));
    // The width is what is left of the page right of the hint, less 4 pixels, held between 120 and
    // 280. On a page 560 wide with the hint at x 350 it is 560-350-4 = 206; at x 500 the 56 left
    // is raised to 120.
    const int width = std::max(120, std::min(280, hint_->parentWidget()->width() - at.x() - 4));
    // heightForWidth gives the height of the wrapped text at that width; the 2 extra pixels leave
    // room for the box frame's top and bottom lines.
    hint_->setGeometry(at.x(), at.y(), width, hint_->heightForWidth(width) + 2);
    // raise puts the hint above sibling widgets created after it, such as the later group boxes on
    // the same page.
    hint_->raise();
    hint_->show();
  }

  QLineEdit* edit_;
  QLabel* hint_;
  bool mayBeEmpty_;
  // The last text IsPlainName accepted; fixup puts it back.
  QString last_;
  mutable bool refused_ = false;  // something typed was refused since the field was entered
};

// Reads the value as 0x00BBGGRR, with red in the low byte: 0x00FF8000 gives red 0x00, green 0x80
// and blue 0xFF. The top byte is ignored.
QColor ToQColor(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// palette() returns a copy, so one role is changed on that copy and the whole palette set back.
void Paint(QWidget* w, QPalette::ColorRole role, std::uint32_t color) {
  QPalette p = w->palette();
  p.setColor(role, ToQColor(color));
  w->setPalette(p);
}

}  // namespace

// The fixed size and the tab widget's same size make the tabs fill the window exactly.
OptionsWindow::OptionsWindow(SettingsModel& model) : model_(model) {
  setWindowTitle("Options");
  setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(577, 565);
  platform::CenterOnScreen(this);
  optionsTabs = new QTabWidget(this);
  optionsTabs->setGeometry(0, 0, 577, 565);
  // The tabs are built before they are added and before anything is bound. The build steps read
  // mainWindow->appImages, so the main window must already exist.
  BuildOptionsTab();
  BuildPagesTab();
  BuildThumbnailsTab();
  BuildPreferencesTab();
  const auto& images = mainWindow->appImages;
  optionsTabs->addTab(foldersTab, images.Icon(7), "Options");
  optionsTabs->addTab(pagesTab, images.Icon(8), "Options des pages HTML");
  optionsTabs->addTab(thumbnailsTab, images.Icon(9), "Options des thumbnails");
  optionsTabs->addTab(preferencesTab, images.Icon(4), QString::fromUtf8("Préférence"));
  // Help topics are connected once all controls exist, since it takes their pointers.
  ConnectHelpTopics();
  platform::OnClose(this, [this] { FormClose(); });
  CloseOnEscape(this);
  // BindSettings must come before ShowSettings: the show closures it collects are exactly what
  // ShowSettings runs.
  BindSettings();
  ShowSettings();
  // The dependency rules hold from the start, whatever the first values.
  MultipleFoldersBoxClick();
  TableBoxClick();
  PageStyleComboChange();
  HeaderBoxClick();
  FooterBoxClick();
  // Every model change, this window's own included, is shown back; the show closures skip controls
  // that already match, so showing does not loop.
  connect(&model_, &SettingsModel::Changed, this, [this] { ShowSettings(); });
  // Captions are renewed on every language load.
  connect(&LanguageChanges(), &LanguageNotifier::Changed, this, [this] { ApplyTexts(); });
}

void OptionsWindow::ApplyTexts() {
  // Each pair ties a caption key of the language files to the control whose caption SetCaption
  // replaces.
  const std::pair<const char*, QObject*> captions[] = {{"0201", folderLabel},
                                                       {"1200", foldersTab},
                                                       {"1201", multipleFoldersBox},
                                                       {"1202", addFolderButton},
                                                       {"1203", removeFoldersButton},
                                                       {"1204", folderListGroup},
                                                       {"1300", pagesTab},
                                                       {"1301", headerBox},
                                                       {"1302", pageOptionsGroup},
                                                       {"1303", pageTitleLabel},
                                                       {"1304", pictureBorderLabel},
                                                       {"1331", pictureBorderLabel},
                                                       {"1305", coloursGroup},
                                                       {"1306", backgroundLabel},
                                                       {"1317", textColourLabel},
                                                       {"1318", headerTab},
                                                       {"1319", footerTab},
                                                       {"1328", footerBox},
                                                       {"1329", pageNameLabel},
                                                       {"1330", picturesPerPageLabel},
                                                       {"1332", firstPageNumberLabel},
                                                       {"1320", tableBox},
                                                       {"1321", tableColumnsLabel},
                                                       {"1322", tableBorderLabel},
                                                       {"1323", tableAlignLabel},
                                                       {"1324", fileSizeBox},
                                                       {"1333", metaTab},
                                                       {"1400", thumbnailsTab},
                                                       {"1401", typesGroup},
                                                       {"1402", thumbnailOptionsGroup},
                                                       {"1403", thumbnailWidthLabel},
                                                       {"1404", keepRatioBox},
                                                       {"1405", qualityLabel},
                                                       {"1406", subfolderLabel},
                                                       {"1407", prefixLabel},
                                                       {"0600", preferencesTab},
                                                       {"0601", languageGroup},
                                                       {"0602", frenchRadio},
                                                       {"0603", englishRadio},
                                                       {"0604", otherLanguageLabel},
                                                       {"0605", saveFolderBox},
                                                       {"0606", saveWindowStateBox},
                                                       {"0607", saveGenerationBox},
                                                       {"0609", resetButton},
                                                       {"0613", savingGroup},
                                                       {"0614", saveErrorLogBox},
                                                       {"0615", saveActionLogBox}};
  for (const auto& [key, control] : captions) platform::SetCaption(control, Caption(key));
  // The alignment list is emptied and refilled, so its chosen index is kept and put back. Without
  // the blocker, clear would raise currentIndexChanged with -1, and the handler in BindSettings
  // would write that -1 to tableAlignment.
  const int selected = tableAlignCombo->currentIndex();
  // New item texts, not a new choice.
  const QSignalBlocker quiet(tableAlignCombo);
  tableAlignCombo->clear();
  for (const char* key : {"1325", "1326", "1327"}) {
    tableAlignCombo->addItem(QString::fromStdString(Caption(key)));
  }
  tableAlignCombo->setCurrentIndex(selected);
  colourPreview->setText(QString::fromStdString(TextOr(kColourSampleKey, "Demo")));
  platform::SetCaption(styleGroup, TextOr(11320, "Page style"));
  platform::SetCaption(previewSizeLabel, TextOr(11323, "Preview size"));
  platform::SetCaption(linkOriginalsBox, TextOr(11324, "Link the original pictures"));
  platform::SetCaption(pictureOrderLabel, TextOr(11325, "Order of the pictures"));
  // Both combos keep their two items and only change texts; setItemText raises no index change, so
  // the model is not written.
  const std::pair<QComboBox*, std::array<std::pair<int, const char*>, 2>> choices[] = {
      {pageStyleCombo, {{{11321, "Classic"}, {11322, "Gallery"}}}},
      {pictureOrderCombo, {{{11326, "By name"}, {11327, "By date taken"}}}}};
  for (const auto& [combo, items] : choices) {
    // The item order has to match Bind(QComboBox*, bool): index 0 is false and index 1 is true, so
    // "Gallery" and "By date taken" are the true choices.
    for (int i = 0; i < 2; ++i) {
      combo->setItemText(i, QString::fromStdString(TextOr(items[i].first, items[i].second)));
    }
  }
  ShowTypeTexts();
}

void OptionsWindow::BuildOptionsTab() {
  foldersTab = new QWidget;
  foldersPanel = new QFrame(foldersTab);
  foldersPanel->setGeometry(4, 4, 563, 450);
  folderLabel = platform::MakeLabel(foldersPanel,
                                    "Chemin parent pour la génération des fichiers :", 8, 8, 400);
  folderTree = new platform::TLsDirTreeCombo(foldersPanel);
  folderTree->setGeometry(8, 28, 545, 22);
  // The path is read when the tree changes and captured as a value, so Update gets a plain string.
  folderTree->OnChange = [this] {
    Change([folder = folderTree->SelectedPath()](Settings& s) { s.folder = folder; });
  };
  // Builds the message for a typed folder that the tree refuses, passing the typed text into the
  // language text.
  folderTree->RefusedHint = [](const QString& typed) {
    return QString::fromStdString(Text(11076, typed.toStdString()));
  };
  multipleFoldersBox = Check(foldersPanel, "Générer à partir de plusieurs chemins", 8, 60, 400);
  addFolderButton =
      new QPushButton(QString::fromUtf8("Ajouter le chemin courant à la liste"), foldersPanel);
  addFolderButton->setGeometry(8, 84, 268, 25);
  removeFoldersButton = new QPushButton(
      QString::fromUtf8("Effacer le chemin sélectionner de la liste"), foldersPanel);
  removeFoldersButton->setGeometry(284, 84, 268, 25);
  folderListGroup = new QGroupBox(
      QString::fromUtf8("Liste des répertoires à partir desquels la génération s'effectuera"),
      foldersPanel);
  folderListGroup->setGeometry(8, 116, 545, 326);
  folderList = new QListWidget(folderListGroup);
  folderList->setGeometry(8, 20, 529, 298);
  folderList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // This connection only enables or disables the list controls; the setting itself is written by
  // the Bind in BindSettings.
  connect(multipleFoldersBox, &QCheckBox::toggled, this, [this] { MultipleFoldersBoxClick(); });
  // The list is the model's folder list: entries added or removed change it.
  auto listChanged = [this] {
    // The whole list is read row by row, so an add and a removal alike write the full folder list.
    // When the show closure refills the list these signals still fire, but Change drops them while
    // showing_ is set.
    std::vector<std::string> folders;
    for (int i = 0; i < folderList->count(); ++i) {
      folders.push_back(folderList->item(i)->text().toStdString());
    }
    Change([&](Settings& s) { s.folders = folders; });
  };
  // rowsRemoved carries the removals of RemoveFoldersButtonClick, which only deletes items;
  // rowsInserted carries rows added to the list.
  connect(folderList->model(), &QAbstractItemModel::rowsInserted, this, listChanged);
  connect(folderList->model(), &QAbstractItemModel::rowsRemoved, this, listChanged);
  connect(addFolderButton, &QPushButton::clicked, this, [this] { AddFolderButtonClick(); });
  connect(removeFoldersButton, &QPushButton::clicked, this, [this] { RemoveFoldersButtonClick(); });
}

void OptionsWindow::BuildPagesTab() {
  pagesTab = new QWidget;
  pageOptionsGroup =
      new QGroupBox(QString::fromUtf8("Options de création des pages HTML"), pagesTab);
  pageOptionsGroup->setGeometry(4, 4, 276, 160);
  pageTitleLabel = platform::MakeLabel(pageOptionsGroup, "Titre des pages", 8, 22, 130);
  pageTitleEdit = Edit(pageOptionsGroup, "", 140, 20, 128);
  pageNameLabel = platform::MakeLabel(pageOptionsGroup, "Nom des pages", 8, 48, 130);
  pageNameEdit = Edit(pageOptionsGroup, "", 140, 46, 128);
  // The guard is owned by the field, so only its hint label is kept. Page names may be empty.
  pageNameHint = (new PlainNameGuard(pageNameEdit, true))->Hint();
  picturesPerPageLabel =
      platform::MakeLabel(pageOptionsGroup, "Nombre d'images par pages", 8, 74, 180);
  picturesPerPageEdit = Spin(pageOptionsGroup, 204, 72);
  firstPageNumberLabel =
      platform::MakeLabel(pageOptionsGroup, "Commencer la numérotation à", 8, 100, 190);
  firstPageNumberEdit = Spin(pageOptionsGroup, 204, 98);
  pictureBorderLabel =
      platform::MakeLabel(pageOptionsGroup, "Taille de la bordure de l'image", 8, 126, 190);
  pictureBorderEdit = Spin(pageOptionsGroup, 204, 124);

  tableGroup = new QGroupBox(pagesTab);
  tableGroup->setGeometry(286, 4, 281, 160);
  tableBox = Check(tableGroup, "Placer les images dans un tableau", 8, 8, 260);
  tableColumnsLabel = platform::MakeLabel(tableGroup, "Nombre de colonnes", 8, 36, 150);
  tableColumnsEdit = Spin(tableGroup, 200, 34);
  tableBorderLabel = platform::MakeLabel(tableGroup, "Largeur des colonnes", 8, 62, 150);
  tableBorderEdit = Spin(tableGroup, 200, 60);
  tableAlignLabel = platform::MakeLabel(tableGroup, "Alignement du tableau", 8, 88, 150);
  tableAlignCombo = new QComboBox(tableGroup);
  tableAlignCombo->setEditable(true);
  // These starting texts are replaced by the language texts in ApplyTexts.
  tableAlignCombo->addItems({"Centree", "Droite", "Gauche"});
  tableAlignCombo->setGeometry(160, 86, 104, 21);
  fileSizeBox = Check(tableGroup, "Placer la taille sous les images", 8, 118, 260);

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
  // The colour sample is a line edit; ShowColours paints its Base role with the background colour
  // and its Text role with the text colour.
  colourPreview = Edit(coloursGroup, "Demo", 240, 30, 310);
  colourPreview->setAutoFillBackground(true);

  styleGroup = new QGroupBox("Page style", pagesTab);
  styleGroup->setGeometry(4, 248, 563, 72);
  pageStyleCombo = new QComboBox(styleGroup);
  pageStyleCombo->addItems({"Classic", "Gallery"});
  pageStyleCombo->setGeometry(8, 20, 150, 21);
  pictureOrderLabel = platform::MakeLabel(styleGroup, "Order of the pictures", 250, 22, 170);
  pictureOrderCombo = new QComboBox(styleGroup);
  pictureOrderCombo->addItems({"By name", "By date taken"});
  pictureOrderCombo->setGeometry(425, 20, 130, 21);
  previewSizeLabel = platform::MakeLabel(styleGroup, "Preview size", 8, 48, 150);
  previewSizeEdit = Spin(styleGroup, 160, 46);
  linkOriginalsBox = Check(styleGroup, "Link the original pictures", 250, 48, 305);

  codeTabs = new QTabWidget(pagesTab);
  codeTabs->setGeometry(4, 324, 563, 205);
  headerTab = new QWidget;
  headerBox = Check(headerTab, "Place le code HTML ci dessous au début du fichier", 4, 4, 500);
  headerMemo = new QPlainTextEdit(headerTab);
  headerMemo->setGeometry(4, 24, 549, 148);
  headerMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  footerTab = new QWidget;
  footerBox = Check(footerTab, "Place le code HTML ci dessous à la fin du fichier", 4, 4, 500);
  footerMemo = new QPlainTextEdit(footerTab);
  footerMemo->setGeometry(4, 24, 549, 148);
  footerMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  metaTab = new QWidget;
  // Five rows 30 pixels apart: row i puts its label at y 8+30i and its field at 6+30i, so the last
  // row sits at 128 and 126. The order of the edits matches the meta indices 0 to 4 used in
  // BindSettings.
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

  // These four handlers only enable or disable dependent controls; the values are written by the
  // Binds.
  connect(tableBox, &QCheckBox::toggled, this, [this] { TableBoxClick(); });
  connect(pageStyleCombo, &QComboBox::currentIndexChanged, this,
          [this] { PageStyleComboChange(); });
  connect(headerBox, &QCheckBox::toggled, this, [this] { HeaderBoxClick(); });
  connect(footerBox, &QCheckBox::toggled, this, [this] { FooterBoxClick(); });
  connect(backgroundButton, &QPushButton::clicked, this, [this] { BackgroundButtonClick(); });
  connect(textColourButton, &QPushButton::clicked, this, [this] { TextColourButtonClick(); });
}

void OptionsWindow::BuildThumbnailsTab() {
  thumbnailsTab = new QWidget;
  typesGroup = new QGroupBox(
      QString::fromUtf8("De quel type d'image doit'on faire la prévisualisation"), thumbnailsTab);
  typesGroup->setGeometry(4, 4, 563, 366);
  // The rows are added later by FillTypeList, and the header texts are replaced by ShowTypeTexts.
  typeList = new platform::TExtListView(typesGroup);
  typeList->setGeometry(8, 20, 547, 338);
  typeList->setHeaderLabels({"Extension", "Support", "Description"});
  typeList->setColumnWidth(0, 90);
  typeList->setColumnWidth(1, 100);
  typeList->setColumnWidth(2, 330);
  thumbnailOptionsGroup = new QGroupBox("Options des thumbnails JPEG", thumbnailsTab);
  thumbnailOptionsGroup->setGeometry(4, 376, 563, 150);
  thumbnailWidthLabel =
      platform::MakeLabel(thumbnailOptionsGroup, "Largeurs des thumbnails", 8, 24, 180);
  thumbnailWidthEdit = Spin(thumbnailOptionsGroup, 190, 22);
  keepRatioBox = Check(thumbnailOptionsGroup, "Respecter le ratio des thumbnails?", 280, 24, 270);
  qualityLabel = platform::MakeLabel(thumbnailOptionsGroup, "Taux de compression", 8, 52, 180);
  qualityEdit = Spin(thumbnailOptionsGroup, 190, 50);
  subfolderLabel =
      platform::MakeLabel(thumbnailOptionsGroup, "Nom des sous dossiers crées", 8, 84, 180);
  subfolderEdit = Edit(thumbnailOptionsGroup, "", 190, 82, 160);
  prefixLabel = platform::MakeLabel(thumbnailOptionsGroup, "Préfixe des thumbnails", 8, 112, 180);
  prefixEdit = Edit(thumbnailOptionsGroup, "", 190, 110, 160);
  subfolderHint = (new PlainNameGuard(subfolderEdit, false))->Hint();
  prefixHint = (new PlainNameGuard(prefixEdit, true))->Hint();
}

void OptionsWindow::BuildPreferencesTab() {
  preferencesTab = new QWidget;
  savingGroup = new QGroupBox("Options de sauvegarde", preferencesTab);
  savingGroup->setGeometry(4, 4, 563, 190);
  saveFolderBox = Check(savingGroup, "Sauvegarder le chemin", 8, 22, 400);
  saveWindowStateBox = Check(savingGroup, "Sauvegarder l'état de la fenêtre", 8, 44, 400);
  saveGenerationBox = Check(savingGroup, "Sauvegarder les préférences de génération", 8, 66, 400);
  resetButton = new QPushButton(QString::fromUtf8("Réinitialiser les paramètres"), savingGroup);
  resetButton->setGeometry(8, 92, 240, 25);
  saveErrorLogBox = Check(savingGroup, "Sauvegarder / Restaurer la liste des erreurs", 8, 128, 400);
  saveActionLogBox =
      Check(savingGroup, "Sauvegarder / Restaurer la liste des actions", 8, 152, 400);
  languageGroup = new QGroupBox(QString::fromUtf8("Sélectionnez la langue"), preferencesTab);
  languageGroup->setGeometry(4, 200, 563, 110);
  englishFlag = new QLabel(languageGroup);
  englishFlag->setGeometry(8, 24, 20, 14);
  englishFlag->setPixmap(mainWindow->appImages.Icon(19).pixmap(16, 16));
  englishRadio = new QRadioButton("Anglais", languageGroup);
  englishRadio->setGeometry(32, 22, 200, 17);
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
  // A language is loaded when the user chooses it, not when the model is shown.
  connect(frenchRadio, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !showing_) FrenchRadioClick();
  });
  connect(englishRadio, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !showing_) EnglishRadioClick();
  });
  // activated fires only on the user's pick, never on the setCurrentIndex calls from the show
  // closure or SetFurtherLanguages, so showing a value never loads a language.
  connect(languageList, &QComboBox::activated, this, [this] { LanguageListChange(); });
}

void OptionsWindow::ConnectHelpTopics() {
  // Each topic lists the controls that show it, often a field together with its label, so pointing
  // at either opens the same help.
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
      {330, {pageStyleCombo, styleGroup}},
      {331, {previewSizeEdit, previewSizeLabel}},
      {332, {linkOriginalsBox}},
      {333, {pictureOrderCombo, pictureOrderLabel}},
  };
  for (const auto& [topic, controls] : topics) {
    for (QWidget* w : controls) {
      // A plain copy to capture, since structured bindings cannot be captured by a lambda before
      // C++20.
      const std::uint32_t t = topic;
      platform::OnMouseMove(w, [t] { ShowHelpTopic(t); });
    }
  }
}

// Controls that follow one Settings field get a Bind each. The folder tree, folder list,
// alignment, colours, type list, tabs and language radios need rules of their own and share one
// show closure below.
void OptionsWindow::BindSettings() {
  Bind(multipleFoldersBox, &Settings::multipleFolders);
  Bind(pageTitleEdit, [](Settings& s) -> std::string& { return s.pageTitle; });
  Bind(pageNameEdit, [](Settings& s) -> std::string& { return s.pageName; });
  Bind(picturesPerPageEdit, &Settings::picturesPerPage);
  Bind(firstPageNumberEdit, &Settings::firstPageNumber);
  Bind(pictureBorderEdit, &Settings::pictureBorder);
  Bind(tableBox, &Settings::tableLayout);
  Bind(tableColumnsEdit, &Settings::tableColumns);
  Bind(tableBorderEdit, &Settings::tableBorder);
  Bind(fileSizeBox, &Settings::showFileSize);
  Bind(headerBox, &Settings::headerOn);
  Bind(headerMemo, &Settings::headerLines);
  Bind(footerBox, &Settings::footerOn);
  Bind(footerMemo, &Settings::footerLines);
  QLineEdit* metaEdits[] = {keywordsEdit, descriptionEdit, categoryEdit, authorEdit, copyrightEdit};
  for (std::size_t i = 0; i < std::size(metaEdits); ++i) {
    Bind(metaEdits[i], [i](Settings& s) -> std::string& { return s.meta[i]; });
  }
  Bind(thumbnailWidthEdit, &Settings::thumbnailWidth);
  Bind(keepRatioBox, &Settings::keepRatio);
  Bind(qualityEdit, &Settings::quality);
  Bind(subfolderEdit, [](Settings& s) -> std::string& { return s.subfolder; });
  Bind(prefixEdit, [](Settings& s) -> std::string& { return s.prefix; });
  Bind(saveFolderBox, &Settings::saveFolder);
  Bind(saveWindowStateBox, &Settings::saveWindowState);
  Bind(saveGenerationBox, &Settings::saveGeneration);
  Bind(saveErrorLogBox, &Settings::saveErrorLog);
  Bind(saveActionLogBox, &Settings::saveActionLog);
  Bind(pageStyleCombo, &Settings::galleryStyle);
  Bind(previewSizeEdit, &Settings::previewSize);
  Bind(linkOriginalsBox, &Settings::linkOriginals);
  Bind(pictureOrderCombo, &Settings::sortByDate);

  // Each part compares first and writes only on a difference, so controls whose value did not
  // change keep their state, and no needless signals are raised.
  shows_.push_back([this](Settings& s) {
    if (folderTree->SelectedPath() != s.folder) folderTree->SetSelectedPath(s.folder);
    std::vector<std::string> shown;
    for (int i = 0; i < folderList->count(); ++i) {
      shown.push_back(folderList->item(i)->text().toStdString());
    }
    // The list is emptied and refilled only when the texts differ in content or order; the
    // rowsRemoved and rowsInserted this raises are dropped because showing_ is set.
    if (shown != s.folders) {
      folderList->clear();
      for (const std::string& f : s.folders) folderList->addItem(QString::fromStdString(f));
    }
    if (tableAlignCombo->currentIndex() != s.tableAlignment) {
      tableAlignCombo->setCurrentIndex(s.tableAlignment);
    }
    ShowColours(s);
    for (int i = 0; i < typeList->RowCount(); ++i) {
      // A row is ticked when its extension in column 0 is in pictureTypes.
      const bool on = s.pictureTypes.count(typeList->Row(i)->text(0).toStdString()) != 0;
      if (typeList->Checked(i) != on) typeList->SetChecked(i, on);
    }
    // A stored tab index out of range, such as 7 with four tabs, is ignored and the current tab
    // stays.
    if (s.optionsTab >= 0 && s.optionsTab < optionsTabs->count()) {
      optionsTabs->setCurrentIndex(s.optionsTab);
    }
    if (s.codeTab >= 0 && s.codeTab < codeTabs->count()) codeTabs->setCurrentIndex(s.codeTab);
    const std::pair<QRadioButton*, Language> radios[] = {{englishRadio, Language::English},
                                                         {frenchRadio, Language::French},
                                                         {otherLanguageRadio, Language::Other}};
    for (const auto& [radio, language] : radios) {
      if (radio->isChecked() == (s.language == language)) continue;
      // A radio button of a group cannot be turned off by itself: with no
      // language chosen the group has none on.
      radio->setAutoExclusive(false);
      radio->setChecked(s.language == language);
      radio->setAutoExclusive(true);
    }
    // The list shows the chosen other language when it changes; what the user
    // points at in the list counts once it is chosen (LanguageListChange).
    if (s.otherLanguage != shownOtherLanguage_) {
      shownOtherLanguage_ = s.otherLanguage;
      languageList->setCurrentIndex(
          languageList->findText(QString::fromStdString(s.otherLanguage)));
    }
  });

  // The index is written as it stands: 0, 1 or 2 in the order of the three alignment items.
  connect(tableAlignCombo, &QComboBox::currentIndexChanged, this,
          [this](int index) { Change([index](Settings& s) { s.tableAlignment = index; }); });
  // Any item change rewrites pictureTypes from every row: a ticked row inserts its extension and
  // an unticked one erases it. Extensions with no row in the list stay in the set untouched.
  connect(typeList, &QTreeWidget::itemChanged, this, [this] {
    Change([this](Settings& s) {
      for (int i = 0; i < typeList->RowCount(); ++i) {
        const std::string type = typeList->Row(i)->text(0).toStdString();
        if (typeList->Checked(i)) {
          s.pictureTypes.insert(type);
        } else {
          s.pictureTypes.erase(type);
        }
      }
    });
  });
  connect(optionsTabs, &QTabWidget::currentChanged, this,
          [this](int index) { Change([index](Settings& s) { s.optionsTab = index; }); });
  connect(codeTabs, &QTabWidget::currentChanged, this,
          [this](int index) { Change([index](Settings& s) { s.codeTab = index; }); });
  const std::pair<QRadioButton*, Language> radios[] = {{englishRadio, Language::English},
                                                       {frenchRadio, Language::French},
                                                       {otherLanguageRadio, Language::Other}};
  // Only the radio turned on writes; the one switched off by exclusivity raises toggled(false),
  // which is ignored.
  for (const auto& [radio, language] : radios) {
    connect(radio, &QRadioButton::toggled, this, [this, language = language](bool on) {
      if (on) Change([language](Settings& s) { s.language = language; });
    });
  }
}

// The show writes the box only when it differs, so no toggled signal is raised for an unchanged
// value; a user toggle writes the field through Change.
void OptionsWindow::Bind(QCheckBox* box, bool Settings::*field) {
  shows_.push_back([box, field](Settings& s) {
    if (box->isChecked() != s.*field) box->setChecked(s.*field);
  });
  connect(box, &QCheckBox::toggled, this,
          [this, field](bool on) { Change([&](Settings& s) { s.*field = on; }); });
}

// The spin takes its setting's own range, so values shown from the model and values typed by the
// user both stay inside it.
void OptionsWindow::Bind(platform::TSpinEdit* spin, int Settings::*field) {
  const SettingRange range = SettingRangeOf(field);
  spin->setRange(range.min, range.max);
  shows_.push_back([spin, field](Settings& s) {
    if (spin->Value() != s.*field) spin->SetValue(s.*field);
  });
  // The value is read when the signal arrives and captured by value; both valueChanged and
  // editingFinished lead to this same write.
  auto changed = [this, spin, field] {
    Change([v = spin->Value(), field](Settings& s) { s.*field = v; });
  };
  connect(spin, &QSpinBox::valueChanged, this, changed);
  connect(spin, &QSpinBox::editingFinished, this, changed);
}

// Index 1 stands for true and 0 for false: pageStyleCombo on "Gallery" sets galleryStyle to true.
void OptionsWindow::Bind(QComboBox* combo, bool Settings::*field) {
  shows_.push_back([combo, field](Settings& s) {
    if (combo->currentIndex() != (s.*field ? 1 : 0)) combo->setCurrentIndex(s.*field ? 1 : 0);
  });
  connect(combo, &QComboBox::currentIndexChanged, this,
          [this, field](int index) { Change([&](Settings& s) { s.*field = index == 1; }); });
}

// field returns a reference into Settings, so one function both reads the value for the show and
// is assigned through in the edit handler.
void OptionsWindow::Bind(QLineEdit* edit, std::function<std::string&(Settings&)> field) {
  shows_.push_back([edit, field](Settings& s) {
    const QString text = QString::fromStdString(field(s));
    if (edit->text() != text) edit->setText(text);
  });
  connect(edit, &QLineEdit::textChanged, this, [this, edit, field](const QString& text) {
    // A name field holds a name that is not yet plain only while it is
    // typed into; the model keeps the last plain one.
    if (!edit->hasAcceptableInput()) return;
    Change([&](Settings& s) { field(s) = text.toStdString(); });
  });
}

void OptionsWindow::Bind(QPlainTextEdit* memo, std::vector<std::string> Settings::*field) {
  shows_.push_back([memo, field](Settings& s) {
    if (MemoLines(memo) == s.*field) return;
    QStringList lines;
    for (const std::string& l : s.*field) lines << QString::fromStdString(l);
    memo->setPlainText(lines.join('\n'));
  });
  // Every edit of the memo writes its full list of lines.
  connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, field] {
    Change([lines = MemoLines(memo), field](Settings& s) { s.*field = lines; });
  });
}

// All writes from the controls pass through here. While showing_ is set they are dropped, so
// values the show closures put on the controls are not written back to the model.
void OptionsWindow::Change(const std::function<void(Settings&)>& change) {
  if (!showing_) model_.Update(change);
}

void OptionsWindow::ShowSettings() {
  // s is a copy of the model's settings, which every show closure reads.
  Settings s = model_.Get();
  // showing_ is saved and restored instead of cleared, so a nested call leaves an outer call's
  // flag in place.
  const bool wasShowing = showing_;
  showing_ = true;
  for (const auto& show : shows_) show(s);
  showing_ = wasShowing;
}

void OptionsWindow::ShowColours(const Settings& s) {
  // The swatches take the colours on their Window role, and the sample on Base for the background
  // and Text for the text.
  Paint(backgroundPanel, QPalette::Window, s.backgroundColour);
  Paint(colourPreview, QPalette::Base, s.backgroundColour);
  Paint(textColourPanel, QPalette::Window, s.textColour);
  Paint(colourPreview, QPalette::Text, s.textColour);
}

void OptionsWindow::FillTypeList() {
  // One unticked row per SupportedFiles entry. showing_ is set while rows are added, so the
  // itemChanged raised by setCheckState is not written to the model as unticking every type; the
  // descriptions and the ticks come afterwards from ShowTypeTexts and ShowSettings.
  const bool wasShowing = showing_;
  showing_ = true;
  for (const TSupportedFile& f : SupportedFiles) {
    auto* item = new QTreeWidgetItem(typeList);
    item->setText(0, f.Extension);
    item->setCheckState(0, Qt::Unchecked);
    const int icon = SystemIconIndex(f.Extension, 128, 1);
    // Icons are set only when the system image list exists.
    if (SystemSmallImages != nullptr) item->setIcon(0, SystemSmallImages->Icon(icon));
    item->setText(1, f.Internal ? kInternalText : kExternalText);
  }
  showing_ = wasShowing;
  ShowTypeTexts();
  ShowSettings();
}

void OptionsWindow::ShowTypeTexts() {
  const char* headers[] = {"Extension", "Support", "Description"};
  QStringList labels;
  for (int i = 0; i < 3; ++i) {
    // Header i takes the text of key kTypeListHeaderKey + i, so the three headers use three keys
    // in a row.
    labels << QString::fromStdString(TextOr(kTypeListHeaderKey + i, headers[i]));
  }
  typeList->setHeaderLabels(labels);
  // Texts only: no change of the ticked types.
  const QSignalBlocker quiet(typeList);
  // Bounded by both the row count and SupportedFiles, so row i takes the description of entry i,
  // matching the order in which FillTypeList added them.
  for (int i = 0; i < typeList->RowCount() && i < static_cast<int>(SupportedFiles.size()); ++i) {
    const TSupportedFile& f = SupportedFiles[static_cast<std::size_t>(i)];
    typeList->Row(i)->setText(2, QString::fromStdString(TextOr(f.DescriptionKey, f.Description)));
  }
}

// The group box itself stays enabled, so its title is greyed by hand: WindowText is copied from
// the window palette's Active or Disabled colour group.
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

// The folder is added to the model, not to the list; the list shows it once the model's change
// runs ShowSettings.
void OptionsWindow::AddFolderButtonClick() {
  Change([folder = folderTree->SelectedPath()](Settings& s) { AddPathToList(folder, s.folders); });
}

void OptionsWindow::RemoveFoldersButtonClick() {
  // i moves on only past unselected rows, since takeItem shifts later rows down. With rows 1 and 2
  // selected out of four, row 1 goes, the old row 2 becomes row 1 and goes too, leaving the old
  // rows 0 and 3. Each removal raises rowsRemoved and so writes the list to the model.
  int i = 0;
  while (i < folderList->count()) {
    if (folderList->item(i)->isSelected()) {
      delete folderList->takeItem(i);
    } else {
      ++i;
    }
  }
}

// This only enables or disables the table controls; tableLayout itself is written by its Bind.
void OptionsWindow::TableBoxClick() {
  const bool on = tableBox->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{
           tableColumnsLabel, tableColumnsEdit, tableBorderLabel, tableBorderEdit, tableAlignLabel,
           tableAlignCombo, fileSizeBox}) {
    w->setEnabled(on);
  }
}

void OptionsWindow::PageStyleComboChange() {
  // The gallery controls are enabled only for index 1, the item Bind reads as galleryStyle true.
  const bool gallery = pageStyleCombo->currentIndex() == 1;
  for (QWidget* w :
       std::initializer_list<QWidget*>{previewSizeLabel, previewSizeEdit, linkOriginalsBox,
                                       pictureOrderLabel, pictureOrderCombo}) {
    w->setEnabled(gallery);
  }
}

void OptionsWindow::HeaderBoxClick() { headerMemo->setEnabled(headerBox->isChecked()); }
void OptionsWindow::FooterBoxClick() { footerMemo->setEnabled(footerBox->isChecked()); }

void OptionsWindow::SetBackgroundColor(std::uint32_t color) {
  Change([color](Settings& s) { s.backgroundColour = color; });
}

void OptionsWindow::SetTextColor(std::uint32_t color) {
  Change([color](Settings& s) { s.textColour = color; });
}

void OptionsWindow::BackgroundButtonClick() {
  // The picker starts from the model's current colour, and the setting is written only when it
  // returns a colour.
  if (auto c = platform::PickColor(model_.Get().backgroundColour, this)) SetBackgroundColor(*c);
}

void OptionsWindow::TextColourButtonClick() {
  if (auto c = platform::PickColor(model_.Get().textColour, this)) SetTextColor(*c);
}

void OptionsWindow::ResetButtonClick() { ResetRequested = true; }
void OptionsWindow::FrenchRadioClick() { LoadLanguage("French"); }
void OptionsWindow::EnglishRadioClick() { LoadLanguage("English"); }

void OptionsWindow::LanguageListChange() {
  // The name is captured by reference; it lives until the call ends. The model is written before
  // the language is loaded.
  const std::string name = languageList->currentText().toStdString();
  Change([&](Settings& s) {
    s.language = Language::Other;
    s.otherLanguage = name;
  });
  LoadLanguage(name);
}

// Names are appended without emptying the list first. Then the model's other language is selected;
// findText gives -1 for a name not in the list, and index -1 leaves no item selected.
void OptionsWindow::SetFurtherLanguages(const std::vector<std::string>& names) {
  for (const std::string& name : names) languageList->addItem(QString::fromStdString(name));
  languageList->setCurrentIndex(
      languageList->findText(QString::fromStdString(model_.Get().otherLanguage)));
}

// Runs through the OnClose hook set in the constructor, and only acts when a main window exists.
void OptionsWindow::FormClose() {
  if (mainWindow) ReturnTo(mainWindow);
}

std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  // An empty memo gives no lines rather than one empty line. Otherwise the split on '\n' keeps
  // empty lines: "a\n\nb" gives "a", "", "b", and a trailing newline gives a last empty line.
  std::vector<std::string> lines;
  const QString text = memo->toPlainText();
  if (text.isEmpty()) return lines;
  for (const QString& l : text.split('\n')) lines.push_back(l.toStdString());
  return lines;
}
