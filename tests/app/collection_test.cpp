// Collecting the pictures: the walk, the masks, the list of a run and the folder list.
#include "generation/Collection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/ticks.h"
#include "settings/Settings.h"
#include "tests/app/app_fixture.h"
#include "tests/engine/engine_doubles.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"
#include "ui/RunWindows.h"

namespace fs = std::filesystem;

class CollectionTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    StartProgram();
    root_ = MakeFolder("root");
  }
  void Touch(const std::string& relative) { WriteFile(root_ + relative, "x"); }
  // The collection steps as the windows drive them.
  // The collection steps as the windows drive them; what they report is
  // shown before they return.
  int Scan(const std::string& folder) {
    ModelRunSettings settings = WindowRunSettings();
    TWindowReporter reporter;
    const int unreadable = ScanFolder(settings, reporter, folder, list_);
    QCoreApplication::processEvents();
    return unreadable;
  }
  void Collect(bool htmlRun) {
    ModelRunSettings settings = WindowRunSettings();
    TWindowReporter reporter;
    CollectPictures(settings, reporter, htmlRun, list_);
    QCoreApplication::processEvents();
  }
  std::vector<std::string> Walk(const std::string& start, const std::string& mask,
                                int stopAfter = -1) {
    std::vector<std::string> found;
    WalkFolders(start, mask, [&](const std::string& folder, const platform::FoundEntry& e) {
      found.push_back((folder + e.name).substr(root_.size()));
      return stopAfter < 0 || static_cast<int>(found.size()) < stopAfter;
    });
    return found;
  }
  PictureList list_;
  std::vector<std::string> Collected() {
    std::vector<std::string> v;
    for (int i = 0; i < list_.Count(); ++i) v.push_back(list_[i].substr(root_.size()));
    return v;
  }
  void TickOnly(std::initializer_list<const char*> extensions) {
    auto* list = optionsWindow->typeList;
    for (int i = 0; i < list->RowCount(); ++i) {
      bool on = false;
      for (const char* e : extensions) on = on || list->Row(i)->text(0) == e;
      list->SetChecked(i, on);
    }
  }
  std::string root_;
};

TEST_F(CollectionTest, FilesOfAFolderComeBeforeItsSubfolders) {
  Touch("z.jpg");
  Touch("sub/a.jpg");
  Touch("sub/deeper/b.jpg");
  Touch(".hidden/c.jpg");  // a hidden folder is not entered
  Touch(".d.jpg");         // a hidden file is collected
  Touch("e.png");
  EXPECT_EQ(Walk(root_, "*.jpg"),
            (std::vector<std::string>{".d.jpg", "z.jpg", "sub/a.jpg", "sub/deeper/b.jpg"}));
  EXPECT_EQ(Walk(root_, "*.JPG").size(), 4u);  // masks ignore case
  EXPECT_EQ(Walk(root_, "").size(), 5u);       // empty mask: every file
  // A callback answering false ends the whole walk, at every level.
  EXPECT_EQ(Walk(root_, "*.jpg", 3), (std::vector<std::string>{".d.jpg", "z.jpg", "sub/a.jpg"}));
  // The start folder is walked even when it is hidden.
  EXPECT_EQ(Walk(root_ + ".hidden", "*.jpg"), (std::vector<std::string>{".hidden/c.jpg"}));
  EXPECT_TRUE(Walk(root_ + "missing", "*.jpg").empty());
}

TEST_F(CollectionTest, ListIsSortedIgnoringCaseWithoutDuplicates) {
  Touch("A/z.jpg");
  Touch("A/b.jpg");
  Touch("A/sub/c.jpg");
  Touch("A/D.JPG");
  list_.Clear();
  for (const char* mask : {"*.jpg", "*.JPG"}) {
    WalkFolders(root_, mask, [this](const std::string& f, const platform::FoundEntry& e) {
      return LogFiles(list_, f, e);
    });
  }
  EXPECT_EQ(Collected(),
            (std::vector<std::string>{"A/b.jpg", "A/D.JPG", "A/z.jpg", "A/sub/c.jpg"}));
  EXPECT_GE(list_.Capacity(), 10000u);
}

// By folder, then by name: a subfolder's pictures never fall between its
// parent's, whatever their names, so each folder is one stretch of the list.
TEST_F(CollectionTest, EachFolderIsOneStretchOfTheList) {
  for (const char* f :
       {"apple.jpg", "m/photo.jpg", "zebra.jpg", "M/b.jpg", "m-x/c.jpg", "m x/d.jpg", "Mz.jpg",
        "\xC3\xA9t\xC3\xA9/e.jpg", "\xC3\xA9.jpg", "m/sub/f.jpg", "m/z.jpg"}) {
    Touch(f);
  }
  list_.Clear();
  Scan(root_);
  const std::vector<std::string> list = Collected();
  ASSERT_EQ(list.size(), 11u);
  // Files directly in the start folder first, by name, then each folder.
  EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 4),
            (std::vector<std::string>{"apple.jpg", "\xC3\xA9.jpg", "Mz.jpg", "zebra.jpg"}));
  std::vector<std::string> folders;
  for (const std::string& f : list) {
    const std::string folder = fs::path(f).parent_path().string();
    if (folders.empty() || folders.back() != folder) folders.push_back(folder);
  }
  std::vector<std::string> unique = folders;
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << "a folder in two stretches";
  EXPECT_EQ(std::find(list.begin(), list.end(), "m/photo.jpg") + 1,
            std::find(list.begin(), list.end(), "m/z.jpg"));
}

TEST_F(CollectionTest, TwoFilesDifferingOnlyInCaseAreBothCollected) {
  Touch("a.jpg");
  Touch("A.jpg");
  list_.Clear();
  Scan(root_);
  EXPECT_EQ(Collected().size(), 2u);
}

TEST_F(CollectionTest, ScanFolderCollectsEveryTickedType) {
  Touch("a.JPG");
  Touch("b.png");
  Touch("c.gif");
  Touch("d.jpeg");
  TickOnly({".jpg", ".png"});
  list_.Clear();
  Scan(root_);
  EXPECT_EQ(Collected(), (std::vector<std::string>{"a.JPG", "b.png"}));
  TickOnly({});
  list_.Clear();
  Scan(root_);
  EXPECT_TRUE(Collected().empty());
}

TEST_F(CollectionTest, HtmlRunDropsOnlyFilesOfThumbnailFolders) {
  Touch("Photos/Smallprev/SmallA.jpg");
  Touch("Photos/Smallprev/deeper/kept.jpg");  // a folder inside one is a picture folder
  Touch("Photos/Smallprev-beach.jpg");
  Touch("Photos/my Smallprev.jpg");
  Touch("Smallpreviews-2019/b.jpg");
  Touch("Photos/a.jpg");
  Touch("smallprev/c.jpg");  // another case: a picture folder
  optionsWindow->folderTree->SetSelectedPath(root_);
  Collect(true);
  EXPECT_EQ(Collected(), (std::vector<std::string>{"Photos/a.jpg", "Photos/my Smallprev.jpg",
                                                   "Photos/Smallprev-beach.jpg",
                                                   "Photos/Smallprev/deeper/kept.jpg",
                                                   "smallprev/c.jpg", "Smallpreviews-2019/b.jpg"}));
  SetBusy(false);
  Collect(false);
  EXPECT_EQ(Collected().size(), 7u);
  EXPECT_EQ(list_.Capacity(), 7u);
  SetBusy(false);
}

// Pipes, devices and sockets named like pictures are never collected: a
// pipe would block the run in open() for ever.
TEST_F(CollectionTest, OnlyRegularFilesAreCollected) {
  Touch("a.jpg");
  ASSERT_EQ(mkfifo((root_ + "b.jpg").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", root_ + "c.jpg");
  Touch("target.bin");
  fs::create_symlink(root_ + "target.bin", root_ + "d.jpg");  // a link to a regular file is one
  list_.Clear();
  Scan(root_);
  EXPECT_EQ(Collected(), (std::vector<std::string>{"a.jpg", "d.jpg"}));
  EXPECT_EQ(logWindow->errorLog->count(), 0);
}

// A linked folder is entered only when its real path lies inside the start
// folder; a link leading out (to "/" or a sibling folder) is skipped and
// logged once.
TEST_F(CollectionTest, LinkedFoldersOutsideTheStartFolderAreNotEntered) {
  Touch("inside/a.jpg");
  Touch("deep/er/b.jpg");
  const std::string outside = MakeFolder("outside");
  WriteFile(outside + "o.jpg", "x");
  fs::create_directory_symlink("/", root_ + "escape");
  fs::create_directory_symlink(outside, root_ + "out");
  Touch(".hidden/h.jpg");
  fs::create_directory_symlink("../.hidden", root_ + "inside/shown");  // inside: entered
  fs::create_directory_symlink(root_, root_ + "deep/loop");  // back to the start: not again
  list_.Clear();
  Scan(root_);
  EXPECT_EQ(Collected(),
            (std::vector<std::string>{"deep/er/b.jpg", "inside/a.jpg", "inside/shown/h.jpg"}));
  ASSERT_EQ(logWindow->errorLog->count(), 2);
  const std::string log = logWindow->errorLog->item(0)->text().toStdString() + "\n" +
                          logWindow->errorLog->item(1)->text().toStdString();
  EXPECT_NE(log.find(root_ + "escape"), std::string::npos);
  EXPECT_NE(log.find(root_ + "out"), std::string::npos);
  // The start folder may itself be a link: its real path is the limit.
  fs::create_directory_symlink(root_, MakeFolder("") + "root-link");
  list_.Clear();
  Scan(MakeFolder("") + "root-link");
  EXPECT_EQ(list_.Count(), 3);
}

TEST_F(CollectionTest, FolderListOrSelectedFolder) {
  Touch("one/a.jpg");
  Touch("two/b.jpg");
  Touch("three/c.jpg");
  optionsWindow->folderTree->SetSelectedPath(root_ + "three");
  optionsWindow->multipleFoldersBox->setChecked(true);
  Collect(false);  // an empty list: the selected folder
  EXPECT_EQ(Collected(), (std::vector<std::string>{"three/c.jpg"}));
  SetBusy(false);
  AddFolderToList(root_ + "one");
  AddFolderToList(root_ + "two");
  Collect(false);
  EXPECT_EQ(Collected(), (std::vector<std::string>{"one/a.jpg", "two/b.jpg"}));
  SetBusy(false);
}

TEST_F(CollectionTest, AddPathToListKeepsNoNestedFolders) {
  std::vector<std::string> list;
  auto entries = [&] { return list; };
  AddPathToList("/photos", list);
  EXPECT_EQ(entries(), (std::vector<std::string>{"/photos/"}));
  AddPathToList("/photos/trips", list);  // inside a listed folder
  AddPathToList("/photos", list);        // listed already
  EXPECT_EQ(entries(), (std::vector<std::string>{"/photos/"}));
  AddPathToList("/pics", list);
  AddPathToList("/other/a", list);
  AddPathToList("/other/b", list);
  AddPathToList("/other", list);  // holds two listed folders: both go
  EXPECT_EQ(entries(), (std::vector<std::string>{"/photos/", "/pics/", "/other/"}));
  AddPathToList("/", list);  // the root holds everything
  EXPECT_EQ(entries(), (std::vector<std::string>{"/"}));
}

TEST_F(CollectionTest, CancelBetweenFoldersOfTheList) {
  Touch("one/a.jpg");
  Touch("two/b.jpg");
  optionsWindow->multipleFoldersBox->setChecked(true);
  AddFolderToList(root_ + "one");
  AddFolderToList(root_ + "two");
  // Cancel is clicked while the first folder is collected.
  struct CancelOnceListed final : RecordingReporter {
    const PictureList* list = nullptr;
    bool AbortRequested() override { return list->Pending() > 0; }
  } reporter;
  reporter.list = &list_;
  ModelRunSettings settings = WindowRunSettings();
  CollectPictures(settings, reporter, false, list_);
  EXPECT_EQ(Collected(), (std::vector<std::string>{"one/a.jpg"}));
}

// Unreadable pictures and folders are logged and counted with the errors,
// never silently left out. Root reads everything, so under root the test
// runs again as user nobody.
TEST_F(CollectionTest, DISABLED_UnreadableFilesAndFoldersAsThisUser) {
  ASSERT_NE(geteuid(), 0u);
  Touch("ok.jpg");
  Touch("locked.jpg");
  Touch("closed/x.jpg");
  Touch("unlisted/y.jpg");
  fs::permissions(root_ + "locked.jpg", fs::perms::none);
  fs::permissions(root_ + "closed", fs::perms::none);
  fs::permissions(root_ + "unlisted",
                  fs::perms::owner_write | fs::perms::owner_read);  // no search right
  list_.Clear();
  EXPECT_EQ(Scan(root_), 3);
  EXPECT_EQ(Collected(), (std::vector<std::string>{"ok.jpg"}));
  std::string log;
  for (int i = 0; i < logWindow->errorLog->count(); ++i)
    log += logWindow->errorLog->item(i)->text().toStdString() + "\n";
  EXPECT_EQ(logWindow->errorLog->count(), 3) << log;
  for (const char* p : {"locked.jpg", "closed/", "unlisted/"})
    EXPECT_NE(log.find(root_ + p), std::string::npos) << p;
  // A run counts them with its errors (and ok.jpg, no JPEG inside).
  optionsWindow->folderTree->SetSelectedPath(root_);
  GenerateThumbnails();
  EXPECT_EQ(mainWindow->errorCountLabel->text(), "4");
  for (const char* d : {"closed", "unlisted"}) fs::permissions(root_ + d, fs::perms::owner_all);
}

TEST_F(CollectionTest, UnreadableFilesAndFoldersAreReported) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string rerun =
      "--gtest_also_run_disabled_tests "
      "--gtest_filter=CollectionTest.DISABLED_UnreadableFilesAndFoldersAsThisUser";
  std::string command;
  if (geteuid() != 0) {
    command = "'" + self + "' " + rerun;
  } else if (const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
             std::system((nobody + "test -x '" + self + "' >/dev/null 2>&1").c_str()) == 0) {
    command = nobody + "'" + self + "' " + rerun;
  } else {
    GTEST_SKIP() << "running as root, and user nobody cannot run this test (no setpriv, or the "
                    "build folder is closed)";
  }
  EXPECT_EQ(std::system((command + " >&2").c_str()), 0) << command;
}
