// The settings file through the model: for each starting file, what a start
// and a close of the program write is byte for byte what the program wrote
// when the controls were the settings (the .expected files were made by it).
// Keys of settings added since are left out of the comparison.
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "app/Startup.h"
#include "generation/Pictures.h"
#include "settings/SettingsFile.h"
#include "tests/app/app_fixture.h"
#include "ui/OptionsWindow.h"

namespace fs = std::filesystem;

namespace {

const fs::path kStartingFiles = fs::path(GALVORA_FIXTURES) / "settings";

// The lines of `text` that keep the picture types ("File: .jpg=1"), taken out.
std::vector<std::string> TakeTypeLines(std::string& text) {
  std::vector<std::string> types;
  std::string rest;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("File: ", 0) == 0) {
      types.push_back(line);
    } else {
      rest += line + "\n";
    }
  }
  text = rest;
  return types;
}

// The key of a "key=value" line; empty for a section or another line.
std::string KeyOf(const std::string& line) {
  const std::size_t eq = line.find('=');
  return line.empty() || line[0] == '[' || eq == std::string::npos ? "" : line.substr(0, eq);
}

// `written` without the lines of keys that `expected` does not name: a
// setting added since the expected files were made writes a key of its own.
std::string WithoutKeysAddedLater(const std::string& written, const std::string& expected) {
  std::set<std::string> known;
  std::istringstream in(expected);
  for (std::string line; std::getline(in, line);) known.insert(KeyOf(line));
  std::string kept;
  std::istringstream out(written);
  for (std::string line; std::getline(out, line);) {
    const std::string key = KeyOf(line);
    if (key.empty() || known.count(key) != 0) kept += line + "\n";
  }
  return kept;
}

std::string TypeOf(const std::string& line) { return line.substr(6, line.find('=') - 6); }

}  // namespace

class SettingsFileTest : public AppTest {
 protected:
  // The starting files, and "none" for a first start without one.
  static std::vector<std::string> Names() {
    std::vector<std::string> names = {"none"};
    for (const auto& e : fs::directory_iterator(kStartingFiles)) {
      if (e.path().extension() == ".ini") names.push_back(e.path().stem().string());
    }
    return names;
  }
  void Restart(const std::string& name) {
    TearDown();
    SetUp();
    if (name != "none") fs::copy_file(kStartingFiles / (name + ".ini"), dir_ / "Galvora.ini");
  }
  // The file written, with the test's program folder named $PROGRAM/.
  std::string Written() {
    std::string out = ReadFile((dir_ / "Galvora.ini").string());
    const std::string prefix = dir_.string() + "/";
    for (std::size_t at; (at = out.find(prefix)) != std::string::npos;) {
      out.replace(at, prefix.size(), "$PROGRAM/");
    }
    return out;
  }
  // Compares the file written with the expected one. The picture types are
  // compared by row of the type table, so a type added to the table (which
  // adds its key) does not make every expected file stale.
  static void ExpectSameBytes(const std::string& name, std::string written) {
    std::string expected = ReadFile((kStartingFiles / (name + ".expected")).string());
    // The one deliberate change: the name of the other language is kept as
    // chosen; the list it was read back from was still empty when saving.
    if (name == "partial") {
      expected.replace(expected.find("LanguageOtherTXT="), 17, "LanguageOtherTXT=Deutsch");
    }
    const std::vector<std::string> writtenTypes = TakeTypeLines(written);
    const std::vector<std::string> expectedTypes = TakeTypeLines(expected);
    EXPECT_EQ(WithoutKeysAddedLater(written, expected), expected) << name;
    std::vector<std::string> tableTypes;
    for (const TSupportedFile& f : SupportedFiles) tableTypes.push_back(f.Extension);
    // One key per row of the table (new keys in table order, existing ones in place).
    std::vector<std::string> writtenNames;
    for (const std::string& line : writtenTypes) writtenNames.push_back(TypeOf(line));
    std::sort(writtenNames.begin(), writtenNames.end());
    std::sort(tableTypes.begin(), tableTypes.end());
    EXPECT_EQ(writtenNames, tableTypes) << name;
    for (const std::string& line : expectedTypes) {
      if (std::find(tableTypes.begin(), tableTypes.end(), TypeOf(line)) == tableTypes.end())
        continue;
      EXPECT_NE(std::find(writtenTypes.begin(), writtenTypes.end(), line), writtenTypes.end())
          << name << ": " << line;
    }
  }
};

// Started with the file and closed at once, as a user does.
TEST_F(SettingsFileTest, AStartAndACloseWriteTheSameBytes) {
  for (const std::string& name : Names()) {
    Restart(name);
    StartProgram();
    StopProgram();
    ExpectSameBytes(name, Written());
  }
}

// The model alone, read and written without any window.
TEST_F(SettingsFileTest, TheModelReadAndWrittenGivesTheSameBytes) {
  for (const std::string& name : Names()) {
    Restart(name);
    Settings settings = DefaultSettings();
    LoadSettings(settings);
    SaveSettings(settings);
    ExpectSameBytes(name, Written());
  }
}

// The gallery style's settings: read from their keys (a preview size out of
// range is brought into it), written back, and edited in the Options window.
TEST_F(SettingsFileTest, GallerySettingsAreKeptAndEditedInOptions) {
  Restart("none");
  WriteFile((dir_ / "Galvora.ini").string(),
            "[save pref geneneration]\r\nEtat=1\r\nGallery style=1\r\n"
            "Gallery preview size=99999\r\nGallery link originals=0\r\n"
            "Gallery sort by date=1\r\n");
  Settings read = DefaultSettings();
  LoadSettings(read);
  EXPECT_TRUE(read.galleryStyle);
  EXPECT_EQ(read.previewSize, 8192);
  EXPECT_FALSE(read.linkOriginals);
  EXPECT_TRUE(read.sortByDate);
  const Settings fresh = DefaultSettings();
  EXPECT_FALSE(fresh.galleryStyle);
  EXPECT_EQ(fresh.previewSize, 2048);
  EXPECT_TRUE(fresh.linkOriginals);
  EXPECT_FALSE(fresh.sortByDate);

  StartProgram();
  OptionsWindow* o = optionsWindow;
  EXPECT_EQ(o->pageStyleCombo->currentIndex(), 1);
  EXPECT_TRUE(o->previewSizeEdit->isEnabled());
  // Back to classic with the keyboard: the gallery's own settings rest.
  o->show();
  QApplication::setActiveWindow(o);
  o->pageStyleCombo->setFocus();
  QTest::keyClick(o->pageStyleCombo, Qt::Key_Up);
  EXPECT_FALSE(ProgramSettings().Get().galleryStyle);
  EXPECT_FALSE(o->previewSizeEdit->isEnabled());
  EXPECT_FALSE(o->linkOriginalsBox->isEnabled());
  QTest::keyClick(o->pageStyleCombo, Qt::Key_Down);
  o->previewSizeEdit->setFocus();
  QTest::keyClick(o->previewSizeEdit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(o->previewSizeEdit, "1600");
  QTest::keyClick(o->previewSizeEdit, Qt::Key_Tab);
  EXPECT_EQ(ProgramSettings().Get().previewSize, 1600);
  QTest::mouseClick(o->linkOriginalsBox, Qt::LeftButton, {}, QPoint(6, 8));  // its box
  EXPECT_TRUE(ProgramSettings().Get().linkOriginals);
  StopProgram();
  const std::string written = ReadFile((dir_ / "Galvora.ini").string());
  for (const char* line : {"Gallery style=1\r\n", "Gallery preview size=1600\r\n",
                           "Gallery link originals=1\r\n", "Gallery sort by date=1\r\n"}) {
    EXPECT_NE(written.find(line), std::string::npos) << line << written;
  }
}
