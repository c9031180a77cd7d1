// The Options window: defaults, ranges, dependency rules, colours, folders.
#include <QApplication>
#include <QtTest/QTest>

#include "generation/Collection.h"
#include "tests/app/app_fixture.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"

TEST_F(AppTest, NewInstallationDefaults) {
  InstallLanguages();
  StartProgram();
  OptionsWindow* o = optionsWindow;
  EXPECT_EQ(o->HTMLEdit1->text(), "Web");
  EXPECT_EQ(o->HTMLEdit2->text(), "Index");
  EXPECT_EQ(o->HTMLSpinEdit1->Value(), 0);
  EXPECT_EQ(o->HTMLSpinEdit2->Value(), 0);
  EXPECT_EQ(o->HTMLSpinEdit3->Value(), 0);
  EXPECT_TRUE(o->Table->isChecked());
  EXPECT_EQ(o->NBcoloSpinEdit->Value(), 4);
  EXPECT_EQ(o->LargColoSpinEdit->Value(), 3);
  EXPECT_EQ(o->AlignComboBox->currentIndex(), 0);
  EXPECT_TRUE(o->Taille->isChecked());
  EXPECT_EQ(o->ColorDialog1.Color, 0u);
  EXPECT_EQ(o->ColorDialog2.Color, 0xFFFFFFu);
  EXPECT_FALSE(o->CheckBox10->isChecked());
  EXPECT_FALSE(o->HTMLMemo1->isEnabled());
  EXPECT_EQ(o->SpinEdit2->Value(), 100);
  EXPECT_TRUE(o->CheckBox2->isChecked());
  EXPECT_EQ(o->SpinEdit1->Value(), 50);
  EXPECT_EQ(o->Edit1->text(), "Smallprev");
  EXPECT_EQ(o->Edit5->text(), "Small");
  EXPECT_FALSE(o->CheckBox8->isChecked());
  EXPECT_FALSE(o->ListBox3->isEnabled());
  EXPECT_TRUE(o->GBLng->isChecked());
  // The 52 rows of the original table, then WebP, HEIC, HEIF and AVIF,
  // ticked like the JPEG rows.
  ASSERT_EQ(o->FileExtentionList->RowCount(), 56);
  for (int i = 0; i < 56; ++i) {
    EXPECT_EQ(o->FileExtentionList->Checked(i), i < 4 || i >= 52) << i;
    EXPECT_EQ(o->FileExtentionList->Row(i)->text(1), i < 40 || i >= 52 ? "INTERNAL" : "EXTERNAL")
        << i;
  }
  EXPECT_EQ(o->FileExtentionList->Row(51)->text(2), "Sun Raster files");
  EXPECT_EQ(o->FileExtentionList->Row(52)->text(0), ".webp");
  EXPECT_EQ(o->FileExtentionList->Row(55)->text(0), ".avif");
  EXPECT_FALSE(o->DirTree1->SelectedPath().empty());
}

TEST_F(AppTest, SpinEditsStayInTheirRange) {
  StartProgram();
  struct Case {
    platform::TSpinEdit* spin;
    const char* text;
    int expected;
  } cases[] = {
      {optionsWindow->SpinEdit2, "5000", 1000},    {optionsWindow->SpinEdit2, "0", 1},
      {optionsWindow->SpinEdit2, "abc", 1},        {optionsWindow->SpinEdit1, "-3", 1},
      {optionsWindow->SpinEdit1, " 75 ", 75},      {optionsWindow->HTMLSpinEdit1, "", 0},
      {optionsWindow->NBcoloSpinEdit, "101", 100},
  };
  for (const auto& c : cases) {
    c.spin->SetText(c.text);
    EXPECT_EQ(c.spin->Value(), c.expected) << c.text;
  }
  EXPECT_EQ(optionsWindow->SpinEdit2->MaxValue(), 1000);
}

// A number typed into a spin edit of the window is kept however the field is
// left; out of range goes to the nearest bound, text that is no number to the
// minimum. The window is reopened to read what it shows, and a second start
// reads the settings file back.
TEST_F(AppTest, TypedNumbersSurviveLeavingTheField) {
  StartProgram();
  OptionsWindow* o = optionsWindow;
  enum class Leave { Tab, Enter, Click, Close };
  struct Case {
    platform::TSpinEdit* spin;
    const char* typed;
    Leave leave;
    int kept;
  } cases[] = {
      {o->SpinEdit2, "5000", Leave::Tab, 1000},     {o->SpinEdit1, "abc", Leave::Tab, 1},
      {o->LargColoSpinEdit, "-7", Leave::Enter, 0}, {o->HTMLSpinEdit3, "", Leave::Click, 0},
      {o->SpinEdit2, "250", Leave::Tab, 250},       {o->SpinEdit1, "85", Leave::Enter, 85},
      {o->HTMLSpinEdit1, "12", Leave::Click, 12},   {o->HTMLSpinEdit2, "40", Leave::Close, 40},
      {o->NBcoloSpinEdit, "6", Leave::Close, 6},    {o->HTMLSpinEdit3, "101", Leave::Close, 100},
  };
  auto open = [o] {
    mainWindow->Option2->trigger();
    QApplication::setActiveWindow(o);
    return QTest::qWaitForWindowActive(o);
  };
  for (const auto& c : cases) {
    const char* ways[] = {"Tab", "Enter", "a click elsewhere", "closing"};
    const std::string what = "\"" + std::string(c.typed) + "\" left by " + ways[int(c.leave)];
    ASSERT_TRUE(open()) << what;
    for (int i = 0; i < o->PageControl3->count(); ++i) {
      if (o->PageControl3->widget(i)->isAncestorOf(c.spin)) o->PageControl3->setCurrentIndex(i);
    }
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
        QTest::mouseClick(o->HTMLEdit1, Qt::LeftButton);
        EXPECT_TRUE(o->HTMLEdit1->hasFocus()) << what;
        break;
      case Leave::Close:
        break;
    }
    o->close();
    ASSERT_TRUE(open()) << what;
    EXPECT_EQ(c.spin->text().toStdString(), std::to_string(c.kept)) << what;
    EXPECT_EQ(c.spin->value(), c.kept) << what;
    o->close();
  }
  StopProgram();
  StartProgram();
  EXPECT_EQ(optionsWindow->SpinEdit2->Value(), 250);
  EXPECT_EQ(optionsWindow->SpinEdit1->Value(), 85);
  EXPECT_EQ(optionsWindow->LargColoSpinEdit->Value(), 0);
  EXPECT_EQ(optionsWindow->HTMLSpinEdit1->Value(), 12);
  EXPECT_EQ(optionsWindow->HTMLSpinEdit2->Value(), 40);
  EXPECT_EQ(optionsWindow->NBcoloSpinEdit->Value(), 6);
  EXPECT_EQ(optionsWindow->HTMLSpinEdit3->Value(), 100);
}

TEST_F(AppTest, DependencyRules) {
  StartProgram();
  OptionsWindow* o = optionsWindow;
  o->Table->click();
  for (QWidget* w : std::initializer_list<QWidget*>{o->Label86, o->NBcoloSpinEdit, o->Label87,
                                                    o->LargColoSpinEdit, o->Label88,
                                                    o->AlignComboBox, o->Taille}) {
    EXPECT_FALSE(w->isEnabled());
  }
  o->Table->click();
  EXPECT_TRUE(o->Taille->isEnabled());
  o->CheckBox10->click();
  EXPECT_TRUE(o->HTMLMemo1->isEnabled());
  o->CheckBox11->click();
  EXPECT_TRUE(o->HTMLMemo2->isEnabled());
  o->CheckBox8->click();
  EXPECT_TRUE(o->Button9->isEnabled());
  EXPECT_TRUE(o->Button13->isEnabled());
  EXPECT_TRUE(o->ListBox3->isEnabled());
}

TEST_F(AppTest, RemovingSelectedFolders) {
  StartProgram();
  QListWidget* list = optionsWindow->ListBox3;
  for (const char* f : {"/a/", "/b/", "/c/", "/d/", "/e/"}) list->addItem(f);
  list->item(1)->setSelected(true);
  list->item(2)->setSelected(true);
  list->item(4)->setSelected(true);
  optionsWindow->Button13Click();
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "/a/");
  EXPECT_EQ(list->item(1)->text(), "/d/");
  list->clear();
  optionsWindow->Button13Click();  // nothing to remove
  EXPECT_EQ(list->count(), 0);
}

TEST_F(AppTest, AddingTheCurrentFolder) {
  StartProgram();
  const std::string folder = MakeFolder("here");
  optionsWindow->DirTree1->OpenPath(folder);
  optionsWindow->CheckBox8->setChecked(true);
  optionsWindow->Button9->click();
  ASSERT_EQ(optionsWindow->ListBox3->count(), 1);
  EXPECT_EQ(optionsWindow->ListBox3->item(0)->text().toStdString(), folder);
  // Opening the tree at a folder that does not exist changes nothing.
  optionsWindow->DirTree1->OpenPath(folder + "missing");
  EXPECT_EQ(optionsWindow->DirTree1->SelectedPath() + "/", folder);
}

TEST_F(AppTest, ColourChoice) {
  StartProgram();
  OptionsWindow* o = optionsWindow;
  colorAnswer_ = std::nullopt;  // cancelled
  o->BitBtn8->click();
  EXPECT_EQ(o->ColorDialog1.Color, 0u);
  EXPECT_EQ(o->Panel7->palette().color(QPalette::Window), QColor(0, 0, 0));
  colorAnswer_ = 0x0000FF;  // red
  o->BitBtn8->click();
  EXPECT_EQ(o->ColorDialog1.Color, 0xFFu);
  EXPECT_EQ(o->Panel7->palette().color(QPalette::Window), QColor(255, 0, 0));
  EXPECT_EQ(o->Demo->palette().color(QPalette::Base), QColor(255, 0, 0));
  colorAnswer_ = 0x00FF00;
  o->BitBtn7->click();
  EXPECT_EQ(o->ColorDialog2.Color, 0xFF00u);
  EXPECT_EQ(o->Demo->palette().color(QPalette::Text), QColor(0, 255, 0));
}

TEST_F(AppTest, TypeListSortsByAClickedColumn) {
  StartProgram();
  auto* list = optionsWindow->FileExtentionList;
  list->ClickHeader(0);
  EXPECT_EQ(list->Row(0)->text(0), ".art");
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
      {o->TabSheet14, o->Edit1, o->Edit1Hint, "../../escaped", "....escaped", true},
      {o->TabSheet14, o->Edit1, o->Edit1Hint, "..", "....escaped", true},
      {o->TabSheet14, o->Edit1, o->Edit1Hint, "", "....escaped", true},
      {o->TabSheet14, o->Edit1, o->Edit1Hint, "Vignettes 2019", "Vignettes 2019", false},
      {o->TabSheet14, o->Edit5, o->Edit5Hint, "", "", false},  // no prefix is fine
      {o->TabSheet14, o->Edit5, o->Edit5Hint, ".", "", true},
      {o->TabSheet13, o->HTMLEdit2, o->HTMLEdit2Hint, "../../pagesout", "....pagesout", true},
      {o->TabSheet13, o->HTMLEdit2, o->HTMLEdit2Hint, "a/b", "ab", true},
      {o->TabSheet13, o->HTMLEdit2, o->HTMLEdit2Hint, "page", "page", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    o->PageControl3->setCurrentWidget(c.tab);
    c.edit->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(c.edit->hasFocus());
    QTest::keyClick(c.edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(c.edit, Qt::Key_Backspace);
    QTest::keyClicks(c.edit, QString::fromUtf8(c.typed));
    QTest::keyClick(c.edit, Qt::Key_Tab);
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
  EXPECT_EQ(optionsWindow->Edit1->text(), QString("Vignettes 2019"));
  EXPECT_EQ(optionsWindow->HTMLEdit2->text(), "page");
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subfolder);
    WriteFile(ProgramDir() + "Galvora.ini",
              std::string("[save pref geneneration]\nEtat=1\nSous rep=") + c.subfolder +
                  "\nPrefixe=" + c.prefix + "\nNom Pages=" + c.page + "\n");
    StartProgram();
    EXPECT_EQ(optionsWindow->Edit1->text(), c.wantSubfolder);
    EXPECT_EQ(optionsWindow->Edit5->text(), c.wantPrefix);
    EXPECT_EQ(optionsWindow->HTMLEdit2->text(), c.wantPage);
    StopProgram();
  }
}

TEST(NameSettings, IsPlainName) {
  for (const char* ok : {"Smallprev", "a b", "..a", "a..", ".hidden", "\xC3\xA9", "a\\b"})
    EXPECT_TRUE(IsPlainName(ok, false)) << ok;
  for (const char* bad : {"", ".", "..", "a/b", "/", "../x"})
    EXPECT_FALSE(IsPlainName(bad, false)) << bad;
  EXPECT_TRUE(IsPlainName("", true));
  EXPECT_FALSE(IsPlainName("..", true));
}
