// The folder of a run: the first run without a Pictures folder, wide folders,
// the folder typed, pasted, chosen in the tree or dropped; the summary of a run.
#include <QApplication>
#include <QClipboard>
#include <QFileSystemModel>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <filesystem>
#include <set>

#include "i18n/Languages.h"
#include "platform/userfolders.h"
#include "tests/app/app_fixture.h"
#include "tests/formats/cut_pictures.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"
#include "ui/RunStatus.h"

namespace fs = std::filesystem;

namespace {

// Every file and folder below the root, to tell that nothing was written.
std::set<std::string> Tree(const fs::path& root) {
  // An ordered set of full path strings, so two snapshots taken before and after a step compare
  // equal only when no entry was added or removed anywhere below the root; the root itself is not
  // in the set.
  std::set<std::string> entries;
  // The walk goes into every subfolder, so a thumbnail folder or a page written deep in the tree
  // shows up as a new entry.
  for (const auto& e : fs::recursive_directory_iterator(root)) entries.insert(e.path().string());
  return entries;
}

}  // namespace

// Adds the installed languages to the app fixture, so the tests can compare captions and tool tips
// with Text() of a numbered message.
class RunFolderTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    InstallLanguages();
  }
  // The home folder lies inside the test's own folder dir_, so what the program writes there is
  // seen by Tree(dir_).
  std::string Home() const { return (dir_ / "home").string(); }
  // A home without a Pictures folder, holding pictures in its subfolders.
  void HomeWithoutPictures() {
    fs::remove_all(dir_ / "home" / "Pictures");
    WriteJpeg(Home() + "/holiday/beach.jpg", 64, 48);
    WriteJpeg(Home() + "/documents/scans/page.jpg", 64, 48);
    platform::SetUserFolders(Home(), "");
  }
};

TEST_F(RunFolderTest, FirstRunWithoutPicturesAsksAndCancelWritesNothing) {
  HomeWithoutPictures();
  StartProgram();
  EXPECT_EQ(optionsWindow->folderTree->SelectedPath(), "");
  EXPECT_EQ(mainWindow->makeThumbnailsButton->toolTip().toStdString(), Text(11073));
  EXPECT_EQ(mainWindow->makePagesButton->toolTip().toStdString(), Text(11073));
  EXPECT_EQ(mainWindow->windowTitle(), "Galvora");
  // The snapshot covers all of dir_, so the comparison at the end also fails if either click wrote
  // anything outside the home, not only a thumbnail.
  const auto before = Tree(dir_);
  for (platform::TFlatButton* command :
       {mainWindow->makeThumbnailsButton, mainWindow->makePagesButton}) {
    // folderCaptions_ collects the caption of each folder choice shown; it is cleared per command
    // so each click must ask exactly once.
    folderCaptions_.clear();
    QTest::mouseClick(command, Qt::LeftButton);
    ASSERT_EQ(folderCaptions_.size(), 1u);
    EXPECT_EQ(folderCaptions_[0], Text(11074));
    EXPECT_FALSE(IsBusy());
    // The count stays "0": with no folder chosen no run starts.
    EXPECT_EQ(mainWindow->totalCountLabel->text(), "0");
  }
  EXPECT_EQ(Tree(dir_), before);
  // No message box was shown on top of the folder choices.
  EXPECT_TRUE(messages_.empty());
}

TEST_F(RunFolderTest, WideFoldersAreWalkedOnlyAfterAConfirmationNamingThem) {
  HomeWithoutPictures();
  StartProgram();
  const auto before = Tree(dir_);
  // The home folder chosen in the folder choice, then the root and home set
  // directly: each is named in a question, and a cancel runs nothing.
  folderAnswer_ = Home();
  // The answer the fixture gives to the next confirmation question; Cancel must stop the run
  // before anything is walked.
  answer_ = platform::Answer::Cancel;
  QTest::mouseClick(mainWindow->makeThumbnailsButton, Qt::LeftButton);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find(Home()), std::string::npos);
  EXPECT_EQ(messages_[0].buttons, platform::Buttons::OkCancel);
  // The folder taken in the folder choice stays selected even though its run was cancelled.
  EXPECT_EQ(optionsWindow->folderTree->SelectedPath(), Home());
  // Three spellings of a wide folder: the root, the home with a trailing separator and the home
  // reached through "..", so each is recognised only after its path is made plain.
  for (const std::string& wide : {std::string("/"), Home() + "/", Home() + "/holiday/.."}) {
    messages_.clear();
    optionsWindow->folderTree->SetSelectedPath(wide);
    QTest::mouseClick(mainWindow->makePagesButton, Qt::LeftButton);
    ASSERT_EQ(messages_.size(), 1u) << wide;
  }
  EXPECT_EQ(Tree(dir_), before);
  // Confirmed, the run goes ahead.
  messages_.clear();
  // With Ok the same question is asked once more and the run then goes ahead.
  answer_ = platform::Answer::Ok;
  optionsWindow->folderTree->SetSelectedPath(Home());
  QTest::mouseClick(mainWindow->makeThumbnailsButton, Qt::LeftButton);
  EXPECT_EQ(messages_.size(), 1u);
  // The thumbnail lies in a Smallprev folder beside the picture, named Small plus the whole file
  // name plus .jpg; the picture sits in a subfolder, so the run walked below the home.
  EXPECT_TRUE(fs::exists(Home() + "/holiday/Smallprev/Smallbeach.jpg.jpg"));
}

TEST_F(RunFolderTest, PicturesFolderIsTheDefaultAndNamedInTheWindow) {
  StartProgram();
  const std::string pictures = (dir_ / "home" / "Pictures").string();
  EXPECT_EQ(optionsWindow->folderTree->SelectedPath(), pictures);
  EXPECT_NE(mainWindow->makeThumbnailsButton->toolTip().toStdString().find(pictures),
            std::string::npos);
  EXPECT_NE(mainWindow->runFolderLabel->toolTip().toStdString().find(pictures), std::string::npos);
  EXPECT_FALSE(mainWindow->runFolderLabel->text().isEmpty());
  // A run there asks nothing.
  QTest::mouseClick(mainWindow->makeThumbnailsButton, Qt::LeftButton);
  EXPECT_TRUE(folderCaptions_.empty());
  EXPECT_TRUE(messages_.empty());
  // The folder list, when on, is what the window names.
  optionsWindow->multipleFoldersBox->setChecked(true);
  optionsWindow->addFolderButton->click();
  // With the folder list on and one folder added, the tool tip no longer names a single folder but
  // is Text(11072) given "1".
  EXPECT_EQ(mainWindow->makePagesButton->toolTip().toStdString(), Text(11072, "1"));
}

// A long folder name is shortened in its middle and keeps clear of the
// window's edge.
TEST_F(RunFolderTest, LongFolderIsElidedWithAMargin) {
  StartProgram();
  // Shown, so the label has its real width and the text is elided against it.
  mainWindow->show();
  // A folder name of over 150 characters with an accented letter, too long for the label at any
  // usual window width.
  const std::string folder = MakeFolder(std::string(5, 'x') + "/Photos de vacances très longues " +
                                        std::string(120, 'y') + "/fin");
  optionsWindow->folderTree->SetSelectedPath(folder);
  QCoreApplication::processEvents();
  QLabel* label = mainWindow->runFolderLabel;
  // U+2026 is the ellipsis that marks the cut in the middle.
  EXPECT_TRUE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
  const QMargins m = label->contentsMargins();
  EXPECT_GE(m.right(), 6);
  // The elided text must fit the label's width less both margins, not only the bare width.
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
            label->width() - m.left() - m.right());
  // The label's rectangle in window coordinates; its right edge must stay within the window.
  const QRect onWindow(label->mapTo(mainWindow, QPoint(0, 0)), label->size());
  EXPECT_LE(onWindow.right(), mainWindow->width());
}

// Starts the program in SetUp and makes the Options window active, so key clicks reach the folder
// field and leaving it by Tab moves the focus.
class FolderFieldTest : public RunFolderTest {
 protected:
  void SetUp() override {
    RunFolderTest::SetUp();
    StartProgram();
    optionsWindow->show();
    QApplication::setActiveWindow(optionsWindow);
    field_ = optionsWindow->folderTree->Field();
    start_ = optionsWindow->folderTree->SelectedPath();
    other_ = MakeFolder("typed folder");  // QTest types ASCII only: accents are pasted
    // MakeFolder gives a path ending in a separator, as the "p0.jpg" joins elsewhere show; it is
    // dropped here so the path equals what SelectedPath() returns.
    other_.pop_back();
  }
  // Clears the field with select all and Delete before typing, so the field holds exactly the text
  // given.
  void Type(const std::string& text) {
    field_->setFocus();
    field_->selectAll();
    QTest::keyClick(field_, Qt::Key_Delete);
    QTest::keyClicks(field_, QString::fromStdString(text));
  }
  QLineEdit* field_ = nullptr;
  std::string start_, other_;
};

TEST_F(FolderFieldTest, TypedFolderTakenOnEnterOrWhenLeaving) {
  Type(other_);
  QTest::keyClick(field_, Qt::Key_Return);
  EXPECT_EQ(optionsWindow->folderTree->SelectedPath(), other_);
  EXPECT_NE(mainWindow->makeThumbnailsButton->toolTip().toStdString().find(other_),
            std::string::npos);
  // A trailing separator is accepted and taken off: the selection becomes start_ without it.
  Type(start_ + "/");
  QTest::keyClick(field_, Qt::Key_Tab);  // leaves the field
  EXPECT_FALSE(field_->hasFocus());
  EXPECT_EQ(optionsWindow->folderTree->SelectedPath(), start_);
  EXPECT_TRUE(optionsWindow->folderTree->Hint().isEmpty());
}

TEST_F(FolderFieldTest, TextNamingNoFolderIsRefusedWithAHint) {
  const std::string file = other_ + "/picture.jpg";
  WriteJpeg(file, 8, 8);
  // A missing folder, a file and blanks only: each is refused and the selection stays at start_.
  for (const std::string& bad : {other_ + "/missing", file, std::string("   ")}) {
    Type(bad);
    QTest::keyClick(field_, Qt::Key_Return);
    EXPECT_EQ(optionsWindow->folderTree->SelectedPath(), start_) << bad;
    EXPECT_FALSE(optionsWindow->folderTree->Hint().isEmpty()) << bad;
    EXPECT_EQ(field_->text().toStdString(), bad);  // kept to be corrected
    QTest::keyClick(field_, Qt::Key_Tab);
    // Leaving the field gives up the refused text and shows the folder in use.
    EXPECT_EQ(field_->text().toStdString(), start_) << bad;  // the folder in use again
  }
  // The hint names the text of the last refusal, here the three blanks.
  EXPECT_EQ(optionsWindow->folderTree->Hint().toStdString(), Text(11076, "   "));
}

TEST_F(FolderFieldTest, PastedFolderTaken) {
  other_ = MakeFolder("été 2024");
  other_.pop_back();
  QApplication::clipboard()->setText(QString::fromStdString(other_));
  field_->setFocus();
  field_->selectAll();
  // Ctrl+V replaces the selected text with the clipboard, which carries the accented name QTest
  // cannot type.
  QTest::keyClick(field_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field_->text().toStdString(), other_);
  // Key_Enter is the keypad key, taken like Return.
  QTest::keyClick(field_, Qt::Key_Enter);
  EXPECT_EQ(optionsWindow->folderTree->SelectedPath(), other_);
}

TEST_F(FolderFieldTest, TreeChoosesOnEnterAndClosesOnEscapeOrOutsideClick) {
  optionsWindow->folderTree->Button()->click();
  QTreeView* tree = optionsWindow->folderTree->DropDown();
  ASSERT_NE(tree, nullptr);
  // The cast relies on the drop-down showing a QFileSystemModel; the same model is used after each
  // new opening.
  auto* model = static_cast<QFileSystemModel*>(tree->model());
  tree->setCurrentIndex(model->index(QString::fromStdString(other_)));
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_EQ(optionsWindow->folderTree->SelectedPath(), other_);
  EXPECT_FALSE(tree->isVisible());

  optionsWindow->folderTree->Button()->click();
  // The drop-down is fetched again after each opening before it is used.
  tree = optionsWindow->folderTree->DropDown();
  ASSERT_NE(tree, nullptr);
  tree->setCurrentIndex(model->index(QString::fromStdString(start_)));
  // Escape closes without taking the folder under the cursor, so the selection stays other_.
  QTest::keyClick(tree, Qt::Key_Escape);
  EXPECT_FALSE(tree->isVisible());
  EXPECT_EQ(optionsWindow->folderTree->SelectedPath(), other_);

  optionsWindow->folderTree->Button()->click();
  tree = optionsWindow->folderTree->DropDown();
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(tree->isVisible());
  // A click at (-20, -20) from the tree's corner lands outside it and closes it without a choice.
  QTest::mouseClick(tree, Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
  EXPECT_FALSE(tree->isVisible());
  EXPECT_EQ(optionsWindow->folderTree->SelectedPath(), other_);
}

TEST_F(FolderFieldTest, FolderDroppedOnTheMainWindowOrTheField) {
  const std::string file = other_ + "/picture.jpg";
  WriteJpeg(file, 8, 8);
  struct Case {
    QWidget* target;
    std::string dropped;
    bool taken;
  } cases[] = {
      {mainWindow, other_, true},
      {field_, start_, true},
      {mainWindow, file, false},  // a file is no folder
  };
  for (const auto& c : cases) {
    // For a taken drop the selection is cleared first, so the check proves the drop set it; for a
    // refused drop it is start_, which must stay.
    optionsWindow->folderTree->SetSelectedPath(c.taken ? "" : start_);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(c.dropped))});
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c.target, &enter);
    EXPECT_EQ(enter.isAccepted(), c.taken) << c.dropped;
    // The drop is sent even after a refused enter, so the drop itself must also refuse a file.
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c.target, &drop);
    EXPECT_EQ(optionsWindow->folderTree->SelectedPath(), c.taken ? c.dropped : start_) << c.dropped;
  }
}

TEST_F(RunFolderTest, SummaryAfterEachRunAndTheFirstPageOpened) {
  StartProgram();
  // English, so the summary can be compared with fixed English text.
  optionsWindow->englishRadio->click();
  const std::string folder = MakeFolder("summary");
  for (int i = 0; i < 3; ++i) WriteJpeg(folder + "p" + std::to_string(i) + ".jpg", 40, 30);
  // A .bmp whose content is no picture, so the run counts one picture that could not be read.
  WriteFile(folder + "broken.bmp", "BM broken");
  optionsWindow->typeList->SetChecked(4, true);  // .bmp
  optionsWindow->folderTree->SetSelectedPath(folder);
  QTest::mouseClick(mainWindow->makeThumbnailsButton, Qt::LeftButton);
  EXPECT_EQ(mainWindow->summaryLabel->text().toStdString(),
            "3 thumbnails made, 1 picture could not be read – see the log");
  // A thumbnail run writes no page, so there is nothing to open.
  EXPECT_TRUE(mainWindow->openPageButton->isHidden());

  QTest::mouseClick(mainWindow->makePagesButton, Qt::LeftButton);
  EXPECT_EQ(mainWindow->summaryLabel->text().toStdString(), "1 page written");
  ASSERT_FALSE(mainWindow->openPageButton->isHidden());
  QTest::mouseClick(mainWindow->openPageButton, Qt::LeftButton);
  // opened_ collects what the program asked to open: here the file URL of Index0.htm in the run
  // folder.
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(
      opened_[0],
      QUrl::fromLocalFile(QString::fromStdString(folder + "Index0.htm")).toString().toStdString());

  // The summary speaks the language of the window, also right after a switch.
  optionsWindow->frenchRadio->click();
  // Switching the language rewrites the summary already shown, without a new run.
  EXPECT_EQ(mainWindow->summaryLabel->text().toStdString(), "1 page écrite");
  EXPECT_EQ(mainWindow->openPageButton->text().toStdString(), "Ouvrir la première page");
  // RunSummaryText formats an outcome without a run: this one gives 41 thumbnails and 3 unread
  // pictures in French.
  RunOutcome outcome{false, 41, 3, false};
  EXPECT_EQ(RunSummaryText(outcome),
            "41 vignettes créées, 3 images n'ont pas pu être lues – voir le journal");
  outcome = {true, 1, 0, true};
  EXPECT_EQ(RunSummaryText(outcome), "Interrompu : 1 page écrite");
}

// The summary names the pictures cut short (counted with the errors, with a
// thumbnail of their top) and, type by type, the pictures of the types that
// are not ticked; the tool tip has each part on a line of its own.
TEST_F(RunFolderTest, SummaryNamesPicturesCutShortAndTypesLeftOut) {
  StartProgram();
  optionsWindow->englishRadio->click();
  const std::string folder = MakeFolder("left out");
  WriteJpeg(folder + "whole.jpg", 40, 30);
  // The first cut picture is a JPEG whose data ends early.
  const cut_test::Bytes cut = cut_test::CutPictures().front().bytes;  // a JPEG
  WriteFile(folder + "cut.jpg", std::string(cut.begin(), cut.end()));
  // Types a new installation does not tick.
  WriteFile(folder + "b.tga", "not read");
  // A TGA in a subfolder is counted too, so the summary says 2 TGA pictures.
  fs::create_directories(folder + "sub");
  WriteFile(folder + "sub/c.tga", "not read");
  WriteFile(folder + "d.pcx", "not read");
  optionsWindow->folderTree->SetSelectedPath(folder);
  QTest::mouseClick(mainWindow->makeThumbnailsButton, Qt::LeftButton);
  const std::vector<std::string> parts{
      "2 thumbnails made",
      "1 picture is cut short: its thumbnail shows only the part that could be read – see the log",
      "1 PCX picture left out: tick .pcx in Options",
      "2 TGA pictures left out: tick .tga in Options"};
  std::string text, tip;
  // The label joins the parts with ", " and the tool tip puts each on its own line.
  for (const std::string& part : parts) {
    text += (text.empty() ? "" : ", ") + part;
    tip += (tip.empty() ? "" : "\n") + part;
  }
  EXPECT_EQ(mainWindow->summaryLabel->text().toStdString(), text);
  EXPECT_EQ(mainWindow->summaryLabel->toolTip().toStdString(), tip);
  // The cut picture still gets a thumbnail, of the part that could be read.
  EXPECT_TRUE(fs::exists(folder + "Smallprev/Smallcut.jpg.jpg"));
  // The cut picture is counted once with the errors and logged once.
  EXPECT_EQ(CounterValue(mainWindow->errorCountLabel), 1);
  ASSERT_EQ(logWindow->errorLog->count(), 1);
  const std::string line = logWindow->errorLog->item(0)->text().toStdString();
  EXPECT_NE(
      line.find("Read in part, thumbnail made: " + folder + "cut.jpg (cut short: only the top "),
      std::string::npos)
      << line;

  optionsWindow->frenchRadio->click();
  EXPECT_EQ(
      mainWindow->summaryLabel->text().toStdString(),
      "2 vignettes créées, 1 image est tronquée : sa vignette ne montre que la partie lisible "
      "– voir le journal, 1 image PCX laissée de côté : cochez .pcx dans les Options, 2 "
      "images TGA laissées de côté : cochez .tga dans les Options");
  // The pages say the same of the types left out.
  QTest::mouseClick(mainWindow->makePagesButton, Qt::LeftButton);
  // The pages run leaves out the cut-short part but names the same types left out.
  EXPECT_EQ(mainWindow->summaryLabel->text().toStdString(),
            "1 page écrite, 1 image PCX laissée de côté : cochez .pcx dans les Options, 2 images "
            "TGA laissées de côté : cochez .tga dans les Options");
}
