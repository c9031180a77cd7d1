// The settings file and the control-state helpers.
#include "settings/Settings.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "app/Startup.h"
#include "settings/IniStore.h"
#include "settings/SettingsFile.h"
#include "tests/app/app_fixture.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"

namespace fs = std::filesystem;

namespace {
// Builds the path of Galvora.ini inside dir; these tests read and write it in dir_, the folder the
// program writes its settings beside.
std::string Ini(const fs::path& dir) { return (dir / "Galvora.ini").string(); }
}  // namespace

// Changes nearly every option away from its default, closes, checks a few raw entries in the file,
// then starts again and checks that each control came back.
TEST_F(AppTest, EverySettingSurvivesARestart) {
  InstallLanguages();
  StartProgram();
  OptionsWindow* o = optionsWindow;
  const std::string pics = MakeFolder("chosen");
  o->folderTree->SetSelectedPath(pics);
  o->multipleFoldersBox->setChecked(true);
  AddFolderToList(MakeFolder("one"));
  AddFolderToList(MakeFolder("two"));
  o->pageTitleEdit->setText("Title");
  o->pageNameEdit->setText("page");
  o->picturesPerPageEdit->SetValue(12);
  o->firstPageNumberEdit->SetValue(3);
  o->pictureBorderEdit->SetValue(4);
  o->tableBox->setChecked(false);
  o->tableColumnsEdit->SetValue(6);
  o->tableBorderEdit->SetValue(2);
  o->fileSizeBox->setChecked(false);
  o->tableAlignCombo->setCurrentIndex(2);
  o->SetBackgroundColor(0x123456);
  o->SetTextColor(0xABCDEF);
  o->headerBox->setChecked(true);
  o->headerMemo->setPlainText("<B>\n\n</B>");
  o->footerBox->setChecked(true);
  o->footerMemo->setPlainText("end");
  o->keywordsEdit->setText("k");
  o->copyrightEdit->setText("c");
  o->typeList->SetChecked(0, false);
  o->typeList->SetChecked(51, true);
  o->thumbnailWidthEdit->SetValue(160);
  o->keepRatioBox->setChecked(false);
  o->qualityEdit->SetValue(75);
  o->subfolderEdit->setText("thumbs");
  o->prefixEdit->setText("t_");
  o->saveActionLogBox->setChecked(true);
  o->frenchRadio->setChecked(true);
  o->optionsTabs->setCurrentIndex(2);
  o->codeTabs->setCurrentIndex(1);
  mainWindow->updateOnlyRadio->setChecked(true);
  mainWindow->previewBox->setChecked(true);
  mainWindow->statisticsBox->setChecked(false);
  logWindow->logTabs->setCurrentIndex(1);
  StopProgram();

  // Expected entries, worked: the header memo "<B>\n\n</B>" gives Nombre HTML DEBUT=3, with its
  // empty middle line saved as an empty HTML DEBUT Chemin1; the colours are stored in decimal,
  // 0xABCDEF as 11259375 and 0x123456 as 1193046.
  const std::string file = ReadFile(Ini(dir_));
  for (const char* line :
       {"[save pref geneneration]", "File: .jpg=0", "File: .ras=1", "File: .webp=1",
        "File: .avif=1", "Chemin_NB=2", "Couleur TXT=11259375", "Couleur Fond=1193046",
        "Align txt=2", "Nombre HTML DEBUT=3", "HTML DEBUT Chemin1=", "LanguageFR=1", "LanguageGB=0",
        "Taux de compression=75"}) {
    // Each entry must end in CRLF, so a match cannot be the prefix of a longer value.
    EXPECT_NE(file.find(std::string(line) + "\r\n"), std::string::npos) << line;
  }

  StartProgram();
  o = optionsWindow;
  // MakeFolder's path ends with a separator that the tree's selected path lacks.
  EXPECT_EQ(o->folderTree->SelectedPath() + "/", pics);
  EXPECT_TRUE(o->multipleFoldersBox->isChecked());
  EXPECT_EQ(o->folderList->count(), 2);
  EXPECT_TRUE(o->addFolderButton->isEnabled());
  EXPECT_EQ(o->pageTitleEdit->text(), "Title");
  EXPECT_EQ(o->pageNameEdit->text(), "page");
  EXPECT_EQ(o->picturesPerPageEdit->Value(), 12);
  EXPECT_EQ(o->firstPageNumberEdit->Value(), 3);
  EXPECT_EQ(o->pictureBorderEdit->Value(), 4);
  EXPECT_FALSE(o->tableBox->isChecked());
  EXPECT_FALSE(o->tableColumnsEdit->isEnabled());  // the dependency rule followed
  EXPECT_EQ(o->tableColumnsEdit->Value(), 6);
  EXPECT_EQ(o->tableBorderEdit->Value(), 2);
  EXPECT_FALSE(o->fileSizeBox->isChecked());
  EXPECT_EQ(o->tableAlignCombo->currentIndex(), 2);
  EXPECT_EQ(ProgramSettings().Get().backgroundColour, 0x123456u);
  EXPECT_EQ(ProgramSettings().Get().textColour, 0xABCDEFu);
  EXPECT_TRUE(o->headerMemo->isEnabled());
  EXPECT_EQ(o->headerMemo->toPlainText(), "<B>\n\n</B>");
  EXPECT_EQ(o->footerMemo->toPlainText(), "end");
  EXPECT_EQ(o->keywordsEdit->text(), "k");
  EXPECT_EQ(o->copyrightEdit->text(), "c");
  EXPECT_FALSE(o->typeList->Checked(0));
  EXPECT_TRUE(o->typeList->Checked(51));
  EXPECT_EQ(o->thumbnailWidthEdit->Value(), 160);
  EXPECT_FALSE(o->keepRatioBox->isChecked());
  EXPECT_EQ(o->qualityEdit->Value(), 75);
  EXPECT_EQ(o->subfolderEdit->text(), "thumbs");
  EXPECT_EQ(o->prefixEdit->text(), "t_");
  EXPECT_TRUE(o->saveActionLogBox->isChecked());
  EXPECT_TRUE(o->frenchRadio->isChecked());
  EXPECT_FALSE(o->englishRadio->isChecked());
  // The French radio button was restored and its language loaded, so captions come from the French
  // file.
  EXPECT_EQ(mainWindow->makeThumbnailsButton->text(), QString::fromUtf8("Générer les vignettes"));
  EXPECT_EQ(o->optionsTabs->currentIndex(), 2);
  EXPECT_EQ(o->codeTabs->currentIndex(), 1);
  EXPECT_TRUE(mainWindow->updateOnlyRadio->isChecked());
  EXPECT_TRUE(mainWindow->previewBox->isChecked());
  EXPECT_FALSE(mainWindow->statisticsBox->isChecked());
  EXPECT_FALSE(mainWindow->lastTimeLabel->isEnabled());
  EXPECT_EQ(logWindow->logTabs->currentIndex(), 1);
}

// Section names and keys are matched regardless of case and surrounding spaces, and bare LF line
// ends are accepted; each bad value affects only its own control, and no message is shown.
TEST_F(AppTest, HandWrittenSettingsLoadAsTheyCan) {
  InstallLanguages();
  WriteFile(Ini(dir_),
            "[ language STATUT ]\n  LanguageGB = 1 \n"
            "[Chemin]\nCheminsave=1\nCheminPath=/no/such/folder\n"
            "[save fenetre]\nEtat=1\nPageControl3=17\nPageControl4=-2\n"
            "[SAVE PREF GENENERATION]\n"
            "etat=1\n"
            "Nb colo=  lots\n"       // not a number: the control keeps its default
            "Larg colo=0x1F\n"       // hexadecimal
            "Taille Bordure=500\n"   // out of range: brought to the bound
            "Placer taille=5\n"      // any non-zero number is true
            "Placer img Tabl=yes\n"  // not a number: the default (on)
            "Titre Pages=\"  spaced  \"\n"
            "Nom Pages=" +
                std::string(3000, 'n') +
                "\n"
                "Chemin_NB=3\nChemin_N0=/a/\n"  // the missing items come as empty entries
                "Nombre HTML FIN=2\nHTML FIN Chemin0=x\n"
                "Couleur Fond=oops\n");
  StartProgram();
  OptionsWindow* o = optionsWindow;
  // CheminPath names no existing folder, so the tree falls back to the default folder.
  EXPECT_EQ(o->folderTree->SelectedPath(), DefaultFolder());
  // PageControl3=17 is past the last tab, so the first tab is shown.
  EXPECT_EQ(o->optionsTabs->currentIndex(), 0);
  EXPECT_EQ(o->tableColumnsEdit->Value(), 4);
  // 0x1F read as hexadecimal gives 31.
  EXPECT_EQ(o->tableBorderEdit->Value(), 31);
  // 500 is clamped to the upper bound, 100.
  EXPECT_EQ(o->pictureBorderEdit->Value(), 100);
  EXPECT_TRUE(o->fileSizeBox->isChecked());
  EXPECT_TRUE(o->tableBox->isChecked());
  EXPECT_EQ(o->pageTitleEdit->text(), "  spaced  ");
  // A 3000-character value is cut to 2047 characters.
  EXPECT_EQ(o->pageNameEdit->text().size(), 2047);
  ASSERT_EQ(o->folderList->count(), 3);
  EXPECT_EQ(o->folderList->item(1)->text(), "");
  EXPECT_EQ(o->footerMemo->toPlainText(), "x\n");
  // The unreadable "oops" leaves the background at 0, while the text colour keeps 0xFFFFFF.
  EXPECT_EQ(ProgramSettings().Get().backgroundColour, 0u);
  EXPECT_EQ(ProgramSettings().Get().textColour, 0xFFFFFFu);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(AppTest, NoLanguageButtonOnLoadsNoLanguage) {
  InstallLanguages();
  WriteFile(Ini(dir_), "[Language statut]\nLanguageFR=0\nLanguageGB=0\nLanguageOther=0\n");
  StartProgram();
  EXPECT_FALSE(optionsWindow->englishRadio->isChecked());
  EXPECT_FALSE(optionsWindow->frenchRadio->isChecked());
  // With no language loaded, the caption is the built-in one, which differs from the French file's
  // "Générer les vignettes".
  EXPECT_EQ(mainWindow->makeThumbnailsButton->text(), QString::fromUtf8("Générer les thumbnails"));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(AppTest, GenerationSettingsAreRestoredOnlyWhenAskedFor) {
  StartProgram();
  optionsWindow->qualityEdit->SetValue(75);
  optionsWindow->saveGenerationBox->setChecked(false);
  StopProgram();
  StartProgram();
  // With the save-generation box cleared, the quality is not restored and shows its default, 50.
  EXPECT_EQ(optionsWindow->qualityEdit->Value(), 50);
  EXPECT_FALSE(optionsWindow->saveGenerationBox->isChecked());
}

TEST_F(AppTest, ShorterListKeepsStaleItemsUnread) {
  StartProgram();
  for (const char* f : {"a", "b", "c", "d", "e"}) AddFolderToList(MakeFolder(f));
  StopProgram();
  StartProgram();
  while (optionsWindow->folderList->count() > 3) delete optionsWindow->folderList->takeItem(0);
  StopProgram();
  const std::string file = ReadFile(Ini(dir_));
  // Saving writes the new count but does not delete Chemin_N3 and Chemin_N4, so they stay in the
  // file.
  EXPECT_NE(file.find("Chemin_NB=3\r\n"), std::string::npos);
  EXPECT_NE(file.find("Chemin_N4="), std::string::npos);
  StartProgram();
  // Reading stops at the stored count, so the stale items never come back.
  EXPECT_EQ(optionsWindow->folderList->count(), 3);
}

// Counts of 2^31 - 1 in a hand-edited file: each list is read up to 10,000
// items, and closing writes the settings file once, not once per item.
TEST_F(AppTest, HugeListCountsAreCappedAndTheFileIsWrittenOnce) {
  WriteFile(Ini(dir_),
            "[save pref geneneration]\nEtat=1\nChemin_NB=2147483647\nChemin_N0=/a/\n"
            "Nombre HTML DEBUT=2147483647\nHTML DEBUT Chemin0=<p>\nNombre HTML FIN=2147483647\n");
  StartProgram();
  // Only 10,000 list items are read, even though the file gives a single Chemin_N0; the rest are
  // empty entries.
  EXPECT_EQ(optionsWindow->folderList->count(), 10000);
  EXPECT_EQ(MemoLines(optionsWindow->headerMemo).size(), 10000u);
  // Watches dir_ so the test can count how often the settings file is replaced while closing.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  StopProgram();
  int replaced = 0;
  alignas(inotify_event) char buffer[1 << 16];
  // The descriptor is non-blocking, so read fails once no events remain, and that ends the loop.
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      if ((e->mask & IN_MOVED_TO) != 0 && e->len > 0 && std::string(e->name) == "Galvora.ini")
        ++replaced;
      // Events vary in length: each is the fixed header plus e->len bytes of name.
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(watch);
  // The file arrives by a single rename into place, not by one write per item.
  EXPECT_EQ(replaced, 1);
  const std::string file = ReadFile(Ini(dir_));
  EXPECT_NE(file.find("Chemin_NB=10000"), std::string::npos);
  // The indices run 0 to 9999, so N10000 must not appear.
  EXPECT_NE(file.find("Chemin_N9999="), std::string::npos);
  EXPECT_EQ(file.find("Chemin_N10000="), std::string::npos);
}

TEST_F(AppTest, EraseSettingsKeepsTheLanguageAndWritesNoLog) {
  WriteFile(Ini(dir_),
            "[Language statut]\r\nLanguageGB=1\r\n[Chemin]\r\nCheminsave=1\r\n"
            "[affichage]\r\nx=1\r\n[save pref nettoyage]\r\ny=2\r\n[Other]\r\nz=3\r\n");
  StartProgram();
  // Empties Logs just before erasing, so any file found there afterwards was written by
  // EraseSettings.
  fs::remove_all(dir_ / "Logs");
  fs::create_directories(dir_ / "Logs");
  EraseSettings();
  // The [Chemin], [affichage] and [save pref nettoyage] sections go; [Language statut] and the
  // unknown [Other] section stay, byte for byte.
  EXPECT_EQ(ReadFile(Ini(dir_)), "[Language statut]\r\nLanguageGB=1\r\n[Other]\r\nz=3\r\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "Logs"));
}

// Logging is turned on during the first use, yet that use's start line still appears in the file.
TEST_F(AppTest, ActionLogOfTwoUses) {
  InstallLanguages();
  StartProgram();
  optionsWindow->saveActionLogBox->setChecked(true);
  StopProgram();
  StartProgram();
  StopProgram();
  const std::string log = ReadFile((dir_ / "Logs" / "Action.LOG").string());
  // start, close, empty; start, close, empty.
  const std::string use = "[^\r\n]+: Galvora started\\.\r\n[^\r\n]+: Galvora closed\\.\r\n\r\n";
  const std::regex shape(use + use);
  EXPECT_TRUE(std::regex_match(log, shape)) << log;
}

// Decimal with an optional sign, or 0x/0X hexadecimal; an empty string, trailing characters, or
// hex without digits fail.
TEST(IniHelpers, ValueEncodings) {
  std::int32_t v = 0;
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  } cases[] = {{"42", true, 42},        {"-7", true, -7},  {"0x1F", true, 31},
               {"0X10", true, 16},      {"0x", false, 0},  {"yes", false, 0},
               {"", false, 0},          {"12a", false, 0}, {"0xFFFFFFFF", true, -1},
               {"2147483648", false, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ParseIniInteger(c.text, v), c.ok) << c.text;
    // On failure the output is not checked, since what v holds then is unspecified.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}
