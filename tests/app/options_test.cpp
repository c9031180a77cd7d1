// The Options window: defaults, ranges, dependency rules, colours, folders.
#include <QApplication>
#include <QtTest/QTest>
#include <set>

#include "app/Startup.h"
#include "generation/Collection.h"
#include "tests/app/app_fixture.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"

TEST_F(AppTest, NewInstallationDefaults) {
  InstallLanguages();
  StartProgram();
  OptionsWindow* o = optionsWindow;
  EXPECT_EQ(o->pageTitleEdit->text(), "Web");
  EXPECT_EQ(o->pageNameEdit->text(), "Index");
  EXPECT_EQ(o->picturesPerPageEdit->Value(), 0);
  EXPECT_EQ(o->firstPageNumberEdit->Value(), 0);
  EXPECT_EQ(o->pictureBorderEdit->Value(), 0);
  EXPECT_TRUE(o->tableBox->isChecked());
  EXPECT_EQ(o->tableColumnsEdit->Value(), 4);
  EXPECT_EQ(o->tableBorderEdit->Value(), 3);
  EXPECT_EQ(o->tableAlignCombo->currentIndex(), 0);
  EXPECT_TRUE(o->fileSizeBox->isChecked());
  // Colours are stored as integers: a black background and white text.
  EXPECT_EQ(ProgramSettings().Get().backgroundColour, 0u);
  EXPECT_EQ(ProgramSettings().Get().textColour, 0xFFFFFFu);
  EXPECT_FALSE(o->headerBox->isChecked());
  EXPECT_FALSE(o->headerMemo->isEnabled());
  EXPECT_EQ(o->thumbnailWidthEdit->Value(), 100);
  EXPECT_TRUE(o->keepRatioBox->isChecked());
  EXPECT_EQ(o->qualityEdit->Value(), 50);
  EXPECT_EQ(o->subfolderEdit->text(), "Smallprev");
  EXPECT_EQ(o->prefixEdit->text(), "Small");
  EXPECT_FALSE(o->multipleFoldersBox->isChecked());
  EXPECT_FALSE(o->folderList->isEnabled());
  EXPECT_TRUE(o->englishRadio->isChecked());
  // The 52 rows of the original table, then WebP, HEIC, HEIF and AVIF and
  // the seven video types. A new installation ticks JPEG, BMP, GIF, PNG, TIFF,
  // the modern types and the videos.
  ASSERT_EQ(o->typeList->RowCount(), 63);
  const std::set<std::string> ticked = {".jpg", ".jpeg", ".jpe",  ".jfif", ".bmp",  ".gif",  ".png",
                                        ".tif", ".tiff", ".webp", ".heic", ".heif", ".avif", ".mp4",
                                        ".mov", ".m4v",  ".3gp",  ".webm", ".mkv",  ".avi"};
  // Rows 0 to 39 and rows from 52 on are INTERNAL, and rows 40 to 51 EXTERNAL. A row is ticked
  // exactly when its extension is in the set above.
  for (int i = 0; i < 63; ++i) {
    EXPECT_EQ(o->typeList->Checked(i),
              ticked.count(o->typeList->Row(i)->text(0).toStdString()) != 0)
        << i;
    EXPECT_EQ(o->typeList->Row(i)->text(1), i < 40 || i >= 52 ? "INTERNAL" : "EXTERNAL") << i;
  }
  EXPECT_EQ(o->typeList->Row(51)->text(2), "Sun Raster files");
  EXPECT_EQ(o->typeList->Row(10)->text(2), "Portable Network Graphics");
  EXPECT_EQ(o->typeList->Row(52)->text(0), ".webp");
  EXPECT_EQ(o->typeList->Row(55)->text(0), ".avif");
  EXPECT_EQ(o->typeList->Row(56)->text(0), ".mp4");
  EXPECT_EQ(o->typeList->Row(62)->text(0), ".avi");
  // A new installation already has some folder selected in the tree.
  EXPECT_FALSE(o->folderTree->SelectedPath().empty());
}

TEST_F(AppTest, SpinEditsStayInTheirRange) {
  StartProgram();
  struct Case {
    platform::TSpinEdit* spin;
    const char* text;
    int expected;
  } cases[] = {
      {optionsWindow->thumbnailWidthEdit, "5000", 1000},
      {optionsWindow->thumbnailWidthEdit, "0", 1},
      {optionsWindow->thumbnailWidthEdit, "abc", 1},
      {optionsWindow->qualityEdit, "-3", 1},
      {optionsWindow->qualityEdit, " 75 ", 75},
      {optionsWindow->picturesPerPageEdit, "", 0},
      {optionsWindow->tableColumnsEdit, "101", 100},
  };
  // SetText clamps into the field's range. "5000" falls to the maximum 1000, while "0", "-3" and
  // "abc" give the minimum 1. Spaces around a number are ignored, and an empty pictures-per-page
  // field gives its minimum 0.
  for (const auto& c : cases) {
    c.spin->SetText(c.text);
    EXPECT_EQ(c.spin->Value(), c.expected) << c.text;
  }
  EXPECT_EQ(optionsWindow->thumbnailWidthEdit->MaxValue(), 1000);
}

// A number typed into a spin edit of the window is kept however the field is
// left; out of range goes to the nearest bound, text that is no number to the
// minimum. The window is reopened to read what it shows, and a second start
// reads the settings file back.
TEST_F(AppTest, TypedNumbersSurviveLeavingTheField) {
  StartProgram();
  OptionsWindow* o = optionsWindow;
  // Each value indexes the ways array below, so the two must stay in the same order.
  enum class Leave { Tab, Enter, Click, Close };
  struct Case {
    platform::TSpinEdit* spin;
    const char* typed;
    Leave leave;
    int kept;
  } cases[] = {
      {o->thumbnailWidthEdit, "5000", Leave::Tab, 1000},
      {o->qualityEdit, "abc", Leave::Tab, 1},
      {o->tableBorderEdit, "-7", Leave::Enter, 0},
      {o->pictureBorderEdit, "", Leave::Click, 0},
      {o->thumbnailWidthEdit, "250", Leave::Tab, 250},
      {o->qualityEdit, "85", Leave::Enter, 85},
      {o->picturesPerPageEdit, "12", Leave::Click, 12},
      {o->firstPageNumberEdit, "40", Leave::Close, 40},
      {o->tableColumnsEdit, "6", Leave::Close, 6},
      {o->pictureBorderEdit, "101", Leave::Close, 100},
  };
  // Key events reach only the active window, so opening waits until the window is active and
  // returns false if it never becomes so.
  auto open = [o] {
    mainWindow->optionsAction->trigger();
    QApplication::setActiveWindow(o);
    return QTest::qWaitForWindowActive(o);
  };
  for (const auto& c : cases) {
    const char* ways[] = {"Tab", "Enter", "a click elsewhere", "closing"};
    const std::string what = "\"" + std::string(c.typed) + "\" left by " + ways[int(c.leave)];
    ASSERT_TRUE(open()) << what;
    // The tab that holds the field is made current, since clicking a field on a hidden tab gives
    // it no focus.
    for (int i = 0; i < o->optionsTabs->count(); ++i) {
      if (o->optionsTabs->widget(i)->isAncestorOf(c.spin)) o->optionsTabs->setCurrentIndex(i);
    }
    // The click lands on the text near the left edge at mid height. Ctrl+A then selects the old
    // text, so the typed keys replace it.
    QTest::mouseClick(c.spin, Qt::LeftButton, {}, QPoint(10, c.spin->height() / 2));
    ASSERT_TRUE(c.spin->hasFocus()) << what;
    QTest::keyClick(c.spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(c.spin, c.typed);
    switch (c.leave) {
      case Leave::Tab:
        QTest::keyClick(c.spin, Qt::Key_Tab);
        EXPECT_FALSE(c.spin->hasFocus()) << what;
        break;
      case Leave::Enter:
        QTest::keyClick(c.spin, Qt::Key_Return);
        break;
      case Leave::Click:
        QTest::mouseClick(o->pageTitleEdit, Qt::LeftButton);
        EXPECT_TRUE(o->pageTitleEdit->hasFocus()) << what;
        break;
      // Nothing leaves the field here; closing the window below is what must keep the typed text.
      case Leave::Close:
        break;
    }
    o->close();
    ASSERT_TRUE(open()) << what;
    // Both the shown text and the value are checked. A number that is shown but not taken fails,
    // and so does one taken but shown differently.
    EXPECT_EQ(c.spin->text().toStdString(), std::to_string(c.kept)) << what;
    EXPECT_EQ(c.spin->value(), c.kept) << what;
    o->close();
  }
  // Stopping saves the settings, and the last case for each field wins. The width, "5000" then
  // "250", reads back as 250, and the picture border, "" then "101", reads back as 100.
  StopProgram();
  StartProgram();
  EXPECT_EQ(optionsWindow->thumbnailWidthEdit->Value(), 250);
  EXPECT_EQ(optionsWindow->qualityEdit->Value(), 85);
  EXPECT_EQ(optionsWindow->tableBorderEdit->Value(), 0);
  EXPECT_EQ(optionsWindow->picturesPerPageEdit->Value(), 12);
  EXPECT_EQ(optionsWindow->firstPageNumberEdit->Value(), 40);
  EXPECT_EQ(optionsWindow->tableColumnsEdit->Value(), 6);
  EXPECT_EQ(optionsWindow->pictureBorderEdit->Value(), 100);
}

TEST_F(AppTest, DependencyRules) {
  StartProgram();
  OptionsWindow* o = optionsWindow;
  // The table box starts checked, so this click clears it and disables all seven table controls.
  o->tableBox->click();
  for (QWidget* w : std::initializer_list<QWidget*>{
           o->tableColumnsLabel, o->tableColumnsEdit, o->tableBorderLabel, o->tableBorderEdit,
           o->tableAlignLabel, o->tableAlignCombo, o->fileSizeBox}) {
    EXPECT_FALSE(w->isEnabled());
  }
  o->tableBox->click();
  EXPECT_TRUE(o->fileSizeBox->isEnabled());
  // Header, footer and folder list all start off, so each click enables what depends on it.
  o->headerBox->click();
  EXPECT_TRUE(o->headerMemo->isEnabled());
  o->footerBox->click();
  EXPECT_TRUE(o->footerMemo->isEnabled());
  o->multipleFoldersBox->click();
  EXPECT_TRUE(o->addFolderButton->isEnabled());
  EXPECT_TRUE(o->removeFoldersButton->isEnabled());
  EXPECT_TRUE(o->folderList->isEnabled());
}

TEST_F(AppTest, RemovingSelectedFolders) {
  StartProgram();
  QListWidget* list = optionsWindow->folderList;
  for (const char* f : {"/a/", "/b/", "/c/", "/d/", "/e/"}) list->addItem(f);
  // Rows 1, 2 and 4 (/b/, /c/ and /e/) are selected and removed together, leaving /a/ and /d/ in
  // their order.
  list->item(1)->setSelected(true);
  list->item(2)->setSelected(true);
  list->item(4)->setSelected(true);
  optionsWindow->RemoveFoldersButtonClick();
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "/a/");
  EXPECT_EQ(list->item(1)->text(), "/d/");
  list->clear();
  optionsWindow->RemoveFoldersButtonClick();  // nothing to remove
  EXPECT_EQ(list->count(), 0);
}

TEST_F(AppTest, AddingTheCurrentFolder) {
  StartProgram();
  // MakeFolder's path ends in a slash, and the folder added to the list keeps that slash.
  const std::string folder = MakeFolder("here");
  optionsWindow->folderTree->OpenPath(folder);
  optionsWindow->multipleFoldersBox->setChecked(true);
  optionsWindow->addFolderButton->click();
  ASSERT_EQ(optionsWindow->folderList->count(), 1);
  EXPECT_EQ(optionsWindow->folderList->item(0)->text().toStdString(), folder);
  // Opening the tree at a folder that does not exist changes nothing.
  optionsWindow->folderTree->OpenPath(folder + "missing");
  // The tree reports its path without the trailing slash, and the missing folder leaves the
  // earlier selection in place.
  EXPECT_EQ(optionsWindow->folderTree->SelectedPath() + "/", folder);
}

TEST_F(AppTest, ColourChoice) {
  StartProgram();
  OptionsWindow* o = optionsWindow;
  // colorAnswer_ is the answer the colour dialog gives in the fixture. nullopt makes the dialog
  // cancel, so the colour stays black.
  colorAnswer_ = std::nullopt;  // cancelled
  o->backgroundButton->click();
  EXPECT_EQ(ProgramSettings().Get().backgroundColour, 0u);
  EXPECT_EQ(o->backgroundPanel->palette().color(QPalette::Window), QColor(0, 0, 0));
  // The stored value keeps red in its low byte: the answer 0x0000FF is stored as 0xFF and shown as
  // QColor(255, 0, 0).
  colorAnswer_ = 0x0000FF;  // red
  o->backgroundButton->click();
  EXPECT_EQ(ProgramSettings().Get().backgroundColour, 0xFFu);
  EXPECT_EQ(o->backgroundPanel->palette().color(QPalette::Window), QColor(255, 0, 0));
  // The preview takes the background colour as its base and the text colour as its text.
  EXPECT_EQ(o->colourPreview->palette().color(QPalette::Base), QColor(255, 0, 0));
  colorAnswer_ = 0x00FF00;
  o->textColourButton->click();
  EXPECT_EQ(ProgramSettings().Get().textColour, 0xFF00u);
  EXPECT_EQ(o->colourPreview->palette().color(QPalette::Text), QColor(0, 255, 0));
}

TEST_F(AppTest, TypeListSortsByAClickedColumn) {
  StartProgram();
  auto* list = optionsWindow->typeList;
  // The first click sorts ascending, where digits come before letters, and a second click on the
  // same column reverses the order. A new column sorts ascending, which puts EXTERNAL before
  // INTERNAL.
  list->ClickHeader(0);
  EXPECT_EQ(list->Row(0)->text(0), ".3gp");  // digits before letters
  list->ClickHeader(0);
  EXPECT_EQ(list->Row(0)->text(0), ".wpg");
  list->ClickHeader(1);
  EXPECT_EQ(list->Row(0)->text(1), "EXTERNAL");
}

// The subfolder name, the prefix and the page name take one plain path
// component, typed for real: "/" is refused as it is typed, "." and ".." (and
// an empty subfolder name) give way to the last plain name when the field is
// left, and a balloon under the field says why.
TEST_F(AppTest, NameFieldsTakeOnePlainName) {
  InstallLanguages();
  StartProgram();
  OptionsWindow* o = optionsWindow;
  // The window is shown and made active so that typed keys and Tab reach its fields.
  o->show();
  QApplication::setActiveWindow(o);
  struct Case {
    QWidget* tab;
    QLineEdit* edit;
    QLabel* hint;
    const char* typed;
    const char* kept;  // after leaving the field with Tab
    bool hinted;
  } cases[] = {
      {o->thumbnailsTab, o->subfolderEdit, o->subfolderHint, "../../escaped", "....escaped", true},
      {o->thumbnailsTab, o->subfolderEdit, o->subfolderHint, "..", "....escaped", true},
      {o->thumbnailsTab, o->subfolderEdit, o->subfolderHint, "", "....escaped", true},
      {o->thumbnailsTab, o->subfolderEdit, o->subfolderHint, "Vignettes 2019", "Vignettes 2019",
       false},
      {o->thumbnailsTab, o->prefixEdit, o->prefixHint, "", "", false},  // no prefix is fine
      {o->thumbnailsTab, o->prefixEdit, o->prefixHint, ".", "", true},
      {o->pagesTab, o->pageNameEdit, o->pageNameHint, "../../pagesout", "....pagesout", true},
      {o->pagesTab, o->pageNameEdit, o->pageNameHint, "a/b", "ab", true},
      {o->pagesTab, o->pageNameEdit, o->pageNameHint, "page", "page", false},
  };
  // Cases run in order, and each one starts from what the previous case left. "../../escaped"
  // loses its slashes as typed, leaving "....escaped", a plain name that is kept with a hint. The
  // later "..", and the empty subfolder, give way to that name, and the prefix "." falls back to
  // the empty prefix kept just before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    o->optionsTabs->setCurrentWidget(c.tab);
    c.edit->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(c.edit->hasFocus());
    // Ctrl+A and Backspace empty the field, so every case types into a cleared field.
    QTest::keyClick(c.edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(c.edit, Qt::Key_Backspace);
    QTest::keyClicks(c.edit, QString::fromUtf8(c.typed));
    QTest::keyClick(c.edit, Qt::Key_Tab);
    // Lets the focus-out handling settle the text and the hint before they are checked.
    QApplication::processEvents();
    EXPECT_FALSE(c.edit->hasFocus());
    EXPECT_EQ(c.edit->text(), QString::fromUtf8(c.kept));
    EXPECT_EQ(c.hint->isVisible(), c.hinted);
    if (c.hinted) {
      EXPECT_FALSE(c.hint->text().isEmpty());
    }
  }
  // What the window kept is what is saved and restored.
  StopProgram();
  StartProgram();
  // The saved names are the last ones each field kept.
  EXPECT_EQ(optionsWindow->subfolderEdit->text(), QString("Vignettes 2019"));
  EXPECT_EQ(optionsWindow->pageNameEdit->text(), "page");
}

// A hand-edited settings file cannot lead the runs out of the picture
// folders: such names fall back to the defaults.
TEST_F(AppTest, HandEditedNameSettingsFallBackToTheDefaults) {
  struct Case {
    const char* subfolder;
    const char* prefix;
    const char* page;
    const char* wantSubfolder;
    const char* wantPrefix;
    const char* wantPage;
  } cases[] = {
      {"../../escaped", "../x", "../../pagesout", "Smallprev", "Small", "Index"},
      {"", "", "", "Smallprev", "", ""},
      {".", "..", ".", "Smallprev", "Small", "Index"},
      {"a/", "/", "/abs", "Smallprev", "Small", "Index"},
      {"Thumbs", "t_", "Page", "Thumbs", "t_", "Page"},
  };
  // An empty prefix or page name is kept as read, while an empty subfolder falls back. Any name
  // with a slash, or that is "." or "..", gives the default.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subfolder);
    // Each case writes the settings file just before its own start, so every start reads only that
    // case's names.
    WriteFile(ProgramDir() + "Galvora.ini",
              std::string("[save pref geneneration]\nEtat=1\nSous rep=") + c.subfolder +
                  "\nPrefixe=" + c.prefix + "\nNom Pages=" + c.page + "\n");
    StartProgram();
    EXPECT_EQ(optionsWindow->subfolderEdit->text(), c.wantSubfolder);
    EXPECT_EQ(optionsWindow->prefixEdit->text(), c.wantPrefix);
    EXPECT_EQ(optionsWindow->pageNameEdit->text(), c.wantPage);
    StopProgram();
  }
}

TEST(NameSettings, IsPlainName) {
  // Dots are refused only as the whole name, so "..a", "a.." and ".hidden" pass. A backslash is
  // not a separator here, and non-ASCII bytes pass.
  for (const char* ok : {"Smallprev", "a b", "..a", "a..", ".hidden", "\xC3\xA9", "a\\b"})
    EXPECT_TRUE(IsPlainName(ok, false)) << ok;
  for (const char* bad : {"", ".", "..", "a/b", "/", "../x"})
    EXPECT_FALSE(IsPlainName(bad, false)) << bad;
  // The second argument lets the empty name through, but ".." is still refused.
  EXPECT_TRUE(IsPlainName("", true));
  EXPECT_FALSE(IsPlainName("..", true));
}
