// Language files, the help window and the About window.
#include <QCoreApplication>
#include <QMouseEvent>
#include <filesystem>
#include <map>

#include "generation/Collection.h"
#include "generation/Pictures.h"
#include "i18n/Languages.h"
#include "platform/shell.h"
#include "tests/app/app_fixture.h"
#include "ui/AboutWindow.h"
#include "ui/HelpWindow.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"

namespace fs = std::filesystem;

// Fixture for the language tests: each test starts with the language files installed, the program
// running and no messages left from start-up.
class LanguageTest : public AppTest {
 protected:
  // The language files are installed before the program starts, so start-up finds them; messages_
  // is cleared afterwards, so a test counts only the messages its own steps produce.
  void SetUp() override {
    AppTest::SetUp();
    InstallLanguages();
    StartProgram();
    messages_.clear();
  }
  // A language file with the given INFO lines and one caption.
  void WriteLanguage(const std::string& name, const std::string& info,
                     const std::string& body = "1101=Make thumbs\n11014=\"Wrote: \"\n") {
    // Writes ProgramDir()/Language/<name>.ini. The keys sit in a section named after the language.
    // For example, WriteLanguage("Test", "Version=0.9\n") writes "[INFO]\nVersion=0.9\n[Test]\n"
    // followed by the default body with keys 1101 and 11014.
    WriteFile(ProgramDir() + "Language/" + name + ".ini",
              "[INFO]\n" + info + "[" + name + "]\n" + body);
  }
};

// A menu text as it shows: its Alt letter's "&" dropped.
static std::string Shown(QString text) {
  // "&&" stands for a literal ampersand, so it is parked as \x01 while the single mnemonic "&" is
  // removed, then restored: "&File && Edit" becomes "File & Edit".
  return text.replace("&&", "\x01").remove('&').replace("\x01", "&").toStdString();
}

TEST_F(LanguageTest, SwitchingLanguageChangesEveryText) {
  // Clicking the radio button switches the language; the checks then sample controls in the main,
  // options and log windows.
  optionsWindow->frenchRadio->click();
  EXPECT_EQ(mainWindow->makeThumbnailsButton->text(), QString::fromUtf8("Générer les vignettes"));
  EXPECT_EQ(Shown(mainWindow->fileMenu->title()), "Fichier");
  EXPECT_EQ(optionsWindow->optionsTabs->tabText(3), QString::fromUtf8("Préférences"));
  EXPECT_EQ(logWindow->logTabs->tabText(1), QString::fromUtf8("Erreurs signalées"));
  // Kept so the message text can be compared once English is back.
  const std::string french = Text(11014);
  optionsWindow->englishRadio->click();
  EXPECT_EQ(mainWindow->makeThumbnailsButton->text(), "Generate the thumbnails");
  EXPECT_NE(Text(11014), french);
  EXPECT_EQ(Text(11014).back(), ' ');  // the path follows directly
  // Window captions: help with points, log without, its menu item with.
  EXPECT_EQ(helpWindow->windowTitle().toStdString(), Shown(mainWindow->helpMenu->title()) + "...");
  EXPECT_EQ(Shown(mainWindow->logsAction->text()), logWindow->windowTitle().toStdString() + "...");
  EXPECT_FALSE(Text(11120).empty());
  // Switching between the shipped files raises no warning.
  EXPECT_TRUE(messages_.empty());
}

// Texts added since the first language files: the type list, the credits,
// the logo's subtitle and the colour sample follow the language, and a
// language file that lacks them shows them in English.
TEST_F(LanguageTest, TypeListAndAddedWindowTextsFollowTheLanguage) {
  // One language per row, with the texts expected in the support header, the PNG description, the
  // credits heading and the colour sample.
  struct Case {
    const char* language;
    const char* support;
    const char* png;
    const char* credits;
    const char* sample;
  } cases[] = {
      {"French", "Prise en charge", "Portable Network Graphics (PNG)", "Crédits", "Exemple"},
      {"English", "Support", "Portable Network Graphics", "Credits", "Demo"},
      {"Deutsch", "Support", "Portable Network Graphics", "Credits", "Demo"},
  };
  // This Deutsch file defines only key 1101, so its row expects the English texts for every other
  // control.
  WriteLanguage("Deutsch", "Version=0.9\n", "1101=Vorschaubilder erzeugen\n");
  for (const Case& c : cases) {
    // ASSERT stops the loop on a failed load, since the checks below would otherwise read the
    // previous language's texts.
    ASSERT_TRUE(LoadLanguage(c.language));
    EXPECT_EQ(optionsWindow->typeList->headerItem()->text(1).toStdString(), c.support);
    // The extension column is not translated: row 10 reads ".png" in every language.
    EXPECT_EQ(optionsWindow->typeList->Row(10)->text(0), ".png");
    EXPECT_EQ(optionsWindow->typeList->Row(10)->text(2).toStdString(), c.png);
    EXPECT_EQ(aboutWindow->creditsHeading->text().toStdString(), c.credits);
    EXPECT_EQ(optionsWindow->colourPreview->text().toStdString(), c.sample);
  }
  EXPECT_TRUE(optionsWindow->typeList->Checked(10)) << "the texts change, not the choice";
}

// Every type's description has its key in both language files; the types
// that share a key share their English description.
TEST_F(LanguageTest, EveryTypeDescriptionIsInBothLanguageFiles) {
  // Maps each description key to the first description seen with it. emplace keeps an existing
  // entry, so a later type with the same key is compared against that first description.
  std::map<int, std::string> english;
  for (const TSupportedFile& f : SupportedFiles) {
    // The three keys starting at kTypeListHeaderKey are the list's column headers, so type
    // descriptions start above them and stay below 11850.
    EXPECT_GE(f.DescriptionKey, kTypeListHeaderKey + 3) << f.Extension;
    EXPECT_LT(f.DescriptionKey, 11850) << f.Extension;
    const auto [at, added] = english.emplace(f.DescriptionKey, f.Description);
    EXPECT_EQ(at->second, f.Description) << f.Extension;
  }
  for (const char* language : {"English", "French"}) {
    // Reads the files in the source tree rather than the installed copies.
    const std::string file =
        ReadFile(std::string(GALVORA_SOURCE_DIR) + "/Language/" + language + ".ini");
    for (int key = kTypeListHeaderKey; key < kTypeListHeaderKey + 3; ++key) {
      EXPECT_NE(file.find("\n" + std::to_string(key) + "="), std::string::npos) << language << key;
    }
    for (const auto& [key, text] : english) {
      // The leading "\n" makes the key match only at the start of a line, not as the tail of a
      // longer number.
      const std::size_t at = file.find("\n" + std::to_string(key) + "=");
      ASSERT_NE(at, std::string::npos) << language << " " << key;
      if (std::string(language) == "English") {
        // Skips the newline, a five-digit key and the "=": 1 + 5 + 1 = 7 characters, as in
        // "\n11803=".
        const std::size_t start = at + 7;
        // On a last line with no newline, find returns npos, and substr then takes the rest of the
        // file.
        std::string line = file.substr(start, file.find('\n', start) - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();  // the file's CRLF lines
        EXPECT_EQ(line, text) << key;
      }
    }
  }
}

TEST_F(LanguageTest, FurtherLanguageFromTheList) {
  // Keys 1325 to 1327 fill the table alignment combo in order, so item 1 reads 1326, "Rechts".
  WriteLanguage("Deutsch", "Version=0.9\n",
                "1101=Vorschaubilder erzeugen\n1325=Mitte\n1326=Rechts\n1327=Links\n");
  optionsWindow->languageList->addItem("Deutsch");
  optionsWindow->languageList->setCurrentIndex(optionsWindow->languageList->count() - 1);
  // A non-default alignment is chosen first, to show that rewriting the combo's item texts keeps
  // the selection.
  optionsWindow->tableAlignCombo->setCurrentIndex(1);
  // The list's change handler is called directly to apply the chosen entry.
  optionsWindow->LanguageListChange();
  EXPECT_TRUE(optionsWindow->otherLanguageRadio->isChecked());
  EXPECT_FALSE(optionsWindow->englishRadio->isChecked());
  EXPECT_FALSE(optionsWindow->frenchRadio->isChecked());
  EXPECT_EQ(mainWindow->makeThumbnailsButton->text(), "Vorschaubilder erzeugen");
  EXPECT_EQ(mainWindow->makePagesButton->text(), "");  // a missing key empties its control
  EXPECT_EQ(optionsWindow->tableAlignCombo->currentIndex(), 1);
  EXPECT_EQ(optionsWindow->tableAlignCombo->itemText(1), "Rechts");
}

TEST_F(LanguageTest, OutdatedFilesWarnFirst) {
  // A warning is expected for 0.8, 0, a missing Version and "0,9" with a comma; 0.9 and 1.2 pass.
  // withAddress marks the one case whose INFO section has both Author and Email.
  struct Case {
    const char* info;
    bool warns;
    bool withAddress;
  } cases[] = {
      {"Version=0.9\n", false, false},
      {"Version=1.2\n", false, false},
      {"Version=0.8\nAuthor=Ann\nEmail=ann@x.example\n", true, true},
      {"Version=0\n", true, false},
      {"", true, false},
      {"Version=0,9\n", true, false},
      {"Version=0.8\nAuthor=Ann\n", true, false},  // no address: the first text alone
  };
  for (const auto& c : cases) {
    // The warning uses the texts loaded before this file: English here.
    const std::string expected =
        Text(11007) + (c.withAddress ? ": Ann " + Text(11008) + ": ann@x.example" : "");
    messages_.clear();
    WriteLanguage("Test", c.info);
    EXPECT_TRUE(LoadLanguage("Test"));
    ASSERT_EQ(messages_.size(), c.warns ? 1u : 0u) << c.info;
    if (c.warns) {
      EXPECT_EQ(messages_[0].text, expected) << c.info;
    }
    EXPECT_EQ(mainWindow->makeThumbnailsButton->text(), "Make thumbs");  // applied all the same
    // Reloading English gives the next case its expected text and makes the warning come from
    // English.
    LoadLanguage("English");
  }
}

TEST_F(LanguageTest, FirstWarningUsesTheBuiltInTexts) {
  // With the text table emptied, the warning falls back to the built-in texts, which the expected
  // string shows are French.
  ResetTextTable();
  WriteLanguage("Old", "Version=0.5\nAuthor=Ann\nEmail=ann@x.example\n");
  LoadLanguage("Old");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text,
            "Fichier de langue ancien, ou non certifier contacter son auteur: Ann sur son Email: "
            "ann@x.example");
}

TEST_F(LanguageTest, MissingSectionEmptiesEverything) {
  // The INFO section is present but there is no [Empty] section, so every key is missing.
  WriteFile(ProgramDir() + "Language/Empty.ini", "[INFO]\nVersion=0.9\n");
  EXPECT_TRUE(LoadLanguage("Empty"));
  EXPECT_EQ(mainWindow->makeThumbnailsButton->text(), "");
  EXPECT_EQ(optionsWindow->pictureBorderLabel->text(), "");
  EXPECT_EQ(Text(11014), "");
  EXPECT_EQ(Text(11120), "");
  // Help texts come from the same table, so a help topic is empty too.
  ShowHelpTopic(120);
  EXPECT_EQ(helpWindow->helpText->toPlainText(), "");
}

TEST_F(LanguageTest, MissingFileChangesNothingAndSaysWhich) {
  const QString before = mainWindow->makeThumbnailsButton->text();
  // An unknown language returns false, keeps the current texts and sends one message naming the
  // file's path.
  EXPECT_FALSE(LoadLanguage("Klingon"));
  EXPECT_EQ(mainWindow->makeThumbnailsButton->text(), before);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find("Language/Klingon.ini"), std::string::npos);
  EXPECT_FALSE(messages_[0].text.empty());
}

TEST_F(LanguageTest, WindowsOneTwoFiveTwoLanguageFilesAreRead) {
  // A file written in Windows-1252 reaches the windows as proper text.
  WriteFile(ProgramDir() + "Language/Latin.ini",
            "[INFO]\nVersion=0.9\n[Latin]\n1101=G\xE9n\xE9rer\n");
  LoadLanguage("Latin");
  EXPECT_EQ(mainWindow->makeThumbnailsButton->text(), QString::fromUtf8("Générer"));
}

// Uses the plain AppTest fixture so the extra files exist before the program starts and lists
// them.
TEST_F(AppTest, ListLanguagesOffersTheFurtherFiles) {
  InstallLanguages();
  // The shipped English and French are not listed. "english.ini" is kept because names differ in
  // case, "Deutsch.old.ini" is listed as "Deutsch", the subfolder file as "Italiano", and
  // notes.txt is skipped.
  for (const char* f : {"english.ini", "Deutsch.old.ini", "sub/Italiano.ini", "notes.txt"}) {
    WriteFile(ProgramDir() + "Language/" + f, "[INFO]\n");
  }
  StartProgram();
  std::vector<std::string> items;
  for (int i = 0; i < optionsWindow->languageList->count(); ++i) {
    items.push_back(optionsWindow->languageList->itemText(i).toStdString());
  }
  EXPECT_EQ(items, (std::vector<std::string>{"Deutsch", "english", "Italiano"}));
  // Choosing a language found only in a subfolder reports its file missing.
  messages_.clear();
  // The list finds Italiano in sub/, but loading looks only at Language/Italiano.ini, so the load
  // fails with one message.
  EXPECT_FALSE(LoadLanguage("Italiano"));
  EXPECT_EQ(messages_.size(), 1u);
}

// The texts come by key from the file alone: no window needs to exist, and
// whoever shows them is told once per file taken.
TEST_F(AppTest, TextsLoadWithoutAnyWindow) {
  InstallLanguages();
  // StartProgram was not called, so no window exists.
  ASSERT_EQ(mainWindow, nullptr);
  int told = 0;
  const QMetaObject::Connection watch =
      QObject::connect(&LanguageChanges(), &LanguageNotifier::Changed, [&told] { ++told; });
  EXPECT_TRUE(LoadLanguage("English"));
  // Each successful load emits Changed once; the failed load at the Klingon call leaves told at 1.
  EXPECT_EQ(told, 1);
  EXPECT_EQ(Caption("1101"), "Generate the thumbnails");
  // Caption takes the key as text, leading zeros included; an unknown key such as "9999" gives an
  // empty string.
  EXPECT_EQ(Caption("0004"), "Close");
  EXPECT_EQ(Caption("9999"), "");
  EXPECT_FALSE(Text(11014).empty());
  EXPECT_FALSE(LoadLanguage("Klingon"));
  EXPECT_EQ(told, 1);
  // A failed load keeps the table from the last successful one.
  EXPECT_EQ(Caption("1101"), "Generate the thumbnails");
  ResetTextTable();
  EXPECT_EQ(Caption("1101"), "");
  // The lambda holds a reference to the local told, so the connection is cut before told goes out
  // of scope.
  QObject::disconnect(watch);
}

TEST_F(LanguageTest, HelpTopics) {
  struct Case {
    std::uint32_t topic;
    bool hasText;
  } cases[] = {{100, true},  {101, false}, {103, true}, {109, true}, {123, true},
               {124, false}, {133, false}, {134, true}, {137, true}, {138, false},
               {140, true},  {150, true},  {0, false},  {151, false}};
  for (const auto& c : cases) {
    ShowHelpTopic(c.topic);
    EXPECT_EQ(!helpWindow->helpText->toPlainText().isEmpty(), c.hasText) << c.topic;
  }
  // Moving over the language group empties the text; over frenchRadio shows 11134.
  optionsWindow->show();
  optionsWindow->optionsTabs->setCurrentWidget(optionsWindow->preferencesTab);
  // The event is delivered with sendEvent, so no real pointer movement is needed.
  QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(optionsWindow->frenchRadio, &move);
  EXPECT_EQ(helpWindow->helpText->toPlainText().toStdString(), Text(11134));
  QCoreApplication::sendEvent(optionsWindow->languageGroup, &move);
  EXPECT_EQ(helpWindow->helpText->toPlainText(), "");
}

TEST_F(LanguageTest, SupportMailAndLinks) {
  // The built-in addresses are saved and restored at the end, so later tests see the defaults.
  const MakerAddresses built = Addresses();
  SetAddresses({"https://maker.test", "author@maker.test", "support@maker.test"});
  aboutWindow->supportLink->setFocus();
  // The click handlers are called with a null sender.
  aboutWindow->SupportLinkClick(nullptr);
  mainWindow->supportMailAction->trigger();
  // opened_ records every URL handed to the system; the About link and the menu action must build
  // the same mail.
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0], opened_[1]);
  // The subject names this program; the body the system as os-release names it.
  EXPECT_EQ(opened_[0],
            "mailto:support@maker.test?subject=About Galvora (Support)&body=Used "
            "Version: 0.9 on: " +
                platform::SystemName() + " [1024x768]");
  // These open the web site itself, site + "/software/galvora" and site + "/download", in that
  // order.
  mainWindow->makerHomeAction->trigger();
  mainWindow->galvoraHomeAction->trigger();
  mainWindow->newVersionAction->trigger();
  aboutWindow->AuthorMailLinkClick(nullptr);
  ASSERT_EQ(opened_.size(), 6u);
  EXPECT_EQ(opened_[2], "https://maker.test");
  EXPECT_EQ(opened_[3], "https://maker.test/software/galvora");
  EXPECT_EQ(opened_[4], "https://maker.test/download");
  // rfind with position 0 tests for a prefix: the author mail's body is not checked here.
  EXPECT_EQ(opened_[5].rfind("mailto:author@maker.test?subject=About Galvora&body=", 0), 0u);
  // A text longer than 256 characters is handed over whole.
  const std::string longer = ComposeMailUrl("mailto:x@y.example?subject=" + std::string(300, 's'));
  EXPECT_GT(longer.size(), 300u);
  EXPECT_EQ(longer.substr(longer.size() - 10), "[1024x768]");
  SetAddresses(built);
}

// Built without addresses (the default), no link leads to a made-up one:
// the About window and the Help menu leave them out, and About is shorter.
TEST_F(LanguageTest, LinksWithoutAnAddressAreLeftOut) {
  const MakerAddresses built = Addresses();
  SetAddresses({"https://maker.test", "author@maker.test", "support@maker.test"});
  // Height with every address set; each case below leaves at least one link out, so About must be
  // shorter.
  const int tallest = aboutWindow->height();
  struct Case {
    MakerAddresses addresses;
    bool site, author, support;
  } cases[] = {{{}, false, false, false},
               {{"https://maker.test", "", ""}, true, false, false},
               {{"", "", "support@maker.test"}, false, false, true},
               {{"", "author@maker.test", ""}, false, true, false}};
  // The window is shown so that isVisible reflects the address rules.
  aboutWindow->show();
  for (const Case& c : cases) {
    SetAddresses(c.addresses);
    SCOPED_TRACE(c.addresses.webSite + c.addresses.authorMail + c.addresses.supportMail);
    EXPECT_EQ(aboutWindow->downloadLink->isVisible(), c.site);
    EXPECT_EQ(aboutWindow->makerHomeLink->isVisible(), c.site);
    EXPECT_EQ(aboutWindow->onlineHeading->isVisible(), c.site);
    EXPECT_EQ(aboutWindow->authorMailLink->isVisible(), c.author);
    EXPECT_EQ(aboutWindow->supportLink->isVisible(), c.support);
    EXPECT_EQ(aboutWindow->contactsHeading->isVisible(), c.support);
    EXPECT_EQ(mainWindow->webMenu->menuAction()->isVisible(), c.site);
    EXPECT_EQ(mainWindow->supportMailAction->isVisible(), c.support);
    EXPECT_LT(aboutWindow->height(), tallest);
    // The close button stays inside the window, below the languages.
    const QRect close = aboutWindow->closeButton->geometry().translated(
        aboutWindow->closeButton->parentWidget()->pos());
    EXPECT_LE(close.bottom(), aboutWindow->height());
    opened_.clear();
    mainWindow->newVersionAction->trigger();
    aboutWindow->SupportLinkClick(nullptr);
    aboutWindow->AuthorMailLinkClick(nullptr);
    // Each true flag adds one opened URL. With only the site set, just the new-version action
    // opens; with nothing set, none of the three opens anything.
    EXPECT_EQ(opened_.size(), static_cast<std::size_t>(c.site + c.support + c.author));
  }
  aboutWindow->close();
  SetAddresses(built);
}

TEST_F(LanguageTest, HelpShowsTheNewLanguageRightAfterASwitch) {
  optionsWindow->englishRadio->click();
  // Shows topic 134 in English as the baseline.
  ShowHelpTopic(134);
  const QString english = helpWindow->helpText->toPlainText();
  optionsWindow->frenchRadio->click();
  // The open help window changes as soon as the French radio button is clicked, without the topic
  // being shown again.
  EXPECT_NE(helpWindow->helpText->toPlainText(), english);
  EXPECT_EQ(helpWindow->helpText->toPlainText().toStdString(), Text(11134));
  EXPECT_FALSE(Text(11134).empty());
}
