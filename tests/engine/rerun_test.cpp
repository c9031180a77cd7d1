// Runs made again over a gallery that changed: which files each update-only
// run writes and removes, and that nothing else in the tree changes.
#include "generation/Rerun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "generation/Collection.h"
#include "generation/FixedRunSettings.h"
#include "generation/Generation.h"
#include "generation/ThumbnailRecord.h"
#include "generation/formats/jpeg.h"
#include "tests/engine/engine_doubles.h"

namespace fs = std::filesystem;

namespace {

// What a stat shows of one entry of the tree.
struct EntryState {
  ino_t inode = 0;
  std::int64_t modifiedNs = 0;
  off_t size = 0;
  bool folder = false;
  bool operator==(const EntryState&) const = default;
};

// Every file, link and folder under `root` (folders end with "/").
std::map<std::string, EntryState> Snapshot(const fs::path& root) {
  std::map<std::string, EntryState> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    EXPECT_EQ(lstat(e.path().c_str(), &st), 0) << e.path();
    const bool folder = S_ISDIR(st.st_mode);
    std::string name = fs::relative(e.path(), root).string() + (folder ? "/" : "");
    // A folder's own time follows its entries; its entries are compared.
    tree[name] = {st.st_ino, folder ? 0 : st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec,
                  folder ? 0 : st.st_size, folder};
  }
  return tree;
}

// What a run did to the tree: entries written (new, or changed in any way) and removed.
struct TreeChange {
  std::vector<std::string> written, removed;
};

TreeChange Compare(const std::map<std::string, EntryState>& before,
                   const std::map<std::string, EntryState>& after) {
  TreeChange change;
  for (const auto& [name, state] : after) {
    const auto old = before.find(name);
    if (old == before.end() || !(old->second == state)) change.written.push_back(name);
  }
  for (const auto& [name, state] : before) {
    if (!after.contains(name)) change.removed.push_back(name);
  }
  return change;
}

using Names = std::vector<std::string>;

class RerunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("galvora-rerun-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    settings_.folders = {root_.string()};
    settings_.masks = {"*.jpg"};
    settings_.workers = 2;
    settings_.picturesPerPage = 10;
    settings_.firstPageNumber = 0;
    settings_.version = "test";
    // Folder a: 25 pictures on three pages; folder b: 3 pictures on one.
    for (int i = 0; i < 25; ++i) Picture(A(i), 300, 200, i);
    for (int i = 0; i < 3; ++i) Picture("b/q" + std::to_string(i) + ".jpg", 300, 200, i);
    Run(false);
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string A(int i) {
    return "a/p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg";
  }
  static std::string Thumb(const std::string& picture) {
    const fs::path p(picture);
    return (p.parent_path() / "Smallprev" / ("Small" + p.filename().string() + ".jpg")).string();
  }
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
  void Picture(const std::string& relative, int w, int h, int seed) {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    ASSERT_TRUE(formats::WriteJpegFile(Gradient(w, h, seed), 90, Path(relative), nullptr));
  }
  void Remove(const std::string& relative) { ASSERT_TRUE(fs::remove(Path(relative))); }

  // The thumbnail run, then the page run.
  void Run(bool updateOnly, DryRun* dryRun = nullptr) {
    settings_.updateOnly = updateOnly;
    reporter_ = RecordingReporter();
    GenerateThumbnails(settings_, reporter_, dryRun);
    GenerateHtmlPages(settings_, reporter_, dryRun);
  }
  // An update-only run, and what it did to the tree.
  TreeChange UpdateOnly(DryRun* dryRun = nullptr) {
    const auto before = Snapshot(root_);
    Run(true, dryRun);
    return Compare(before, Snapshot(root_));
  }
  // The action lines of the last run with the text of `key`, paths relative.
  Names Lines(int key) const {
    Names lines;
    const std::string prefix = "action " + std::to_string(key) + " " + root_.string() + "/";
    for (const std::string& l : reporter_.log) {
      if (l.rfind(prefix, 0) == 0) lines.push_back(l.substr(prefix.size()));
    }
    return lines;
  }

  fs::path root_;
  FixedRunSettings settings_;
  RecordingReporter reporter_;
};

TEST_F(RerunTest, NothingChangedWritesNothing) {
  EXPECT_TRUE(fs::exists(Path("a/Index2.htm")));
  const TreeChange change = UpdateOnly();
  EXPECT_EQ(change.written, Names{});
  EXPECT_EQ(change.removed, Names{});
  EXPECT_EQ(reporter_.log, (Names{"busy", "idle", "busy", "idle"}));
}

TEST_F(RerunTest, AnEditedPictureIsMadeAgainWithItsPage) {
  // Newer and different: now upright, so its cell on the first page changes.
  Picture(A(3), 200, 300, 3);
  const TreeChange change = UpdateOnly();
  EXPECT_EQ(change.written, (Names{"a/Index0.htm", Thumb(A(3))}));
  EXPECT_EQ(change.removed, Names{});
  EXPECT_EQ(Lines(11014), (Names{Thumb(A(3)), "a/Index0.htm"}));
}

TEST_F(RerunTest, APictureReplacedByAnOlderFileIsMadeAgain) {
  const auto time = fs::last_write_time(Path(A(3)));
  Picture(A(3), 300, 200, 7);
  fs::last_write_time(Path(A(3)), time - std::chrono::hours(24 * 365));
  const TreeChange change = UpdateOnly();
  // Same size of thumbnail: the page stays as it was.
  EXPECT_EQ(change.written, Names{Thumb(A(3))});
  EXPECT_EQ(change.removed, Names{});
}

TEST_F(RerunTest, ANewWidthRemakesEveryThumbnailAndPage) {
  settings_.width = 80;
  const TreeChange change = UpdateOnly();
  Names expected = {"a/Index0.htm", "a/Index1.htm", "a/Index2.htm"};
  for (int i = 0; i < 25; ++i) expected.push_back(Thumb(A(i)));
  expected.push_back("b/Index0.htm");
  for (int i = 0; i < 3; ++i) expected.push_back(Thumb("b/q" + std::to_string(i) + ".jpg"));
  EXPECT_EQ(change.written, expected);
  EXPECT_EQ(change.removed, Names{});
}

TEST_F(RerunTest, ADeletedPictureTakesItsThumbnailAlong) {
  Remove(A(24));
  const TreeChange change = UpdateOnly();
  EXPECT_EQ(change.written, Names{"a/Index2.htm"});
  EXPECT_EQ(change.removed, Names{Thumb(A(24))});
  EXPECT_EQ(Lines(kRemovedText), Names{Thumb(A(24))});
}

TEST_F(RerunTest, AFolderThatLostPagesLosesThem) {
  for (int i = 10; i < 25; ++i) Remove(A(i));
  const TreeChange change = UpdateOnly();
  // One page left: its navigation line goes.
  EXPECT_EQ(change.written, Names{"a/Index0.htm"});
  Names removed = {"a/Index1.htm", "a/Index2.htm"};
  for (int i = 10; i < 25; ++i) removed.push_back(Thumb(A(i)));
  EXPECT_EQ(change.removed, removed);
  EXPECT_EQ(Lines(kRemovedText).size(), removed.size());
}

TEST_F(RerunTest, PicturesThatFillTheirPagesGetNoEmptyPage) {
  for (int i = 20; i < 25; ++i) Remove(A(i));
  const TreeChange change = UpdateOnly();
  // Two full pages; their navigation now names two pages.
  EXPECT_EQ(change.written, (Names{"a/Index0.htm", "a/Index1.htm"}));
  Names removed = {"a/Index2.htm"};
  for (int i = 20; i < 25; ++i) removed.push_back(Thumb(A(i)));
  EXPECT_EQ(change.removed, removed);
  EXPECT_EQ(ReadAll(Path("a/Index1.htm")).find("Index2.htm"), std::string::npos);
}

TEST_F(RerunTest, AFolderWhosePicturesAreAllGoneLosesItsThumbnails) {
  for (int i = 0; i < 3; ++i) Remove("b/q" + std::to_string(i) + ".jpg");
  const TreeChange change = UpdateOnly();
  EXPECT_EQ(change.written, Names{});
  const Names thumbnails = {"b/Smallprev/", Thumb("b/q0.jpg"), Thumb("b/q1.jpg"),
                            Thumb("b/q2.jpg")};
  for (const std::string& t : thumbnails) {
    EXPECT_NE(std::find(change.removed.begin(), change.removed.end(), t), change.removed.end())
        << t;
  }
  EXPECT_EQ(Lines(kRemovedText),
            (Names{Thumb("b/q0.jpg"), Thumb("b/q1.jpg"), Thumb("b/q2.jpg"), "b/Smallprev/"}));
}

TEST_F(RerunTest, StrangersFilesInTheThumbnailFolderStay) {
  WriteAll(Path("a/Smallprev/notes.txt"), "mine");
  // A JPEG with no record, and one with another program's comment, both
  // named like thumbnails of pictures that do not exist.
  ASSERT_TRUE(
      formats::WriteJpegFile(Gradient(8, 8, 0), 50, Path("a/Smallprev/Smallold.jpg.jpg"), nullptr));
  ASSERT_TRUE(formats::WriteJpegFile(Gradient(8, 8, 0), 50, Path("a/Smallprev/Smallgimp.jpg.jpg"),
                                     nullptr, "Created with GIMP"));
  // A link to a thumbnail Galvora made, in a folder the run cleans.
  fs::create_symlink(Path(Thumb("b/q0.jpg")), Path("a/Smallprev/Smalllink.jpg.jpg"));
  // The thumbnail of a picture of a type this run does not handle.
  fs::copy_file(Path(Thumb(A(0))), Path("a/Smallprev/Smallkept.png.jpg"));
  WriteAll(Path("a/kept.png"), "a picture of another type");
  Remove("b/q1.jpg");
  const TreeChange change = UpdateOnly();
  EXPECT_EQ(change.written, Names{"b/Index0.htm"});
  EXPECT_EQ(change.removed, Names{Thumb("b/q1.jpg")});
}

TEST_F(RerunTest, PagesGalvoraDidNotWriteStay) {
  // Beyond the last page after the change: a user's page with the page's
  // name, a page of ours with a number written differently, and one of ours
  // under another name.
  WriteAll(Path("a/Index3.htm"), "<html><body>My own page</body></html>\r\n");
  const std::string ours = ReadAll(Path("a/Index2.htm"));
  WriteAll(Path("a/Index04.htm"), ours);
  WriteAll(Path("a/Album5.htm"), ours);
  // The user replaced our last page with their own.
  WriteAll(Path("a/Index2.htm"), "<!DOCTYPE html>\n<p>Index of my trip</p>\n");
  for (int i = 20; i < 25; ++i) Remove(A(i));
  const TreeChange change = UpdateOnly();
  EXPECT_EQ(change.written, (Names{"a/Index0.htm", "a/Index1.htm"}));
  Names removed;
  for (int i = 20; i < 25; ++i) removed.push_back(Thumb(A(i)));
  EXPECT_EQ(change.removed, removed);
}

TEST_F(RerunTest, AFolderWhosePicturesCannotBeReadKeepsNoThumbnailFolder) {
  WriteAll(Path("c/broken.jpg"), "not a picture");
  const TreeChange change = UpdateOnly();
  // Its one page, with no picture; the thumbnail folder made for it is gone.
  EXPECT_EQ(change.written, Names{"c/Index0.htm"});
  EXPECT_EQ(change.removed, Names{});
  EXPECT_FALSE(fs::exists(Path("c/Smallprev")));
  EXPECT_EQ(Lines(kRemovedText), Names{});
}

TEST_F(RerunTest, ADryRunListsWhatItWouldDoAndWritesNothing) {
  Picture(A(3), 200, 300, 3);
  Remove(A(24));
  Picture("b/q3.jpg", 300, 200, 3);
  DryRun dryRun;
  const TreeChange change = UpdateOnly(&dryRun);
  EXPECT_EQ(change.written, Names{});
  EXPECT_EQ(change.removed, Names{});
  EXPECT_EQ(Lines(kWouldMakeText), (Names{Thumb("b/q3.jpg")}));
  // The pages that show a thumbnail to be made, and the page the deleted
  // picture leaves.
  EXPECT_EQ(Lines(kWouldRemakeText),
            (Names{Thumb(A(3)), "a/Index0.htm", "a/Index2.htm", "b/Index0.htm"}));
  EXPECT_EQ(Lines(kWouldRemoveText), (Names{Thumb(A(24))}));
}

// The record a thumbnail carries, read back, and comments that are no record.
TEST(ThumbnailRecordTest, ReadsBackWhatItWrites) {
  const ThumbnailRecord r{
      "thumbnail", {52300, 1700000000, 123456789}, ThumbnailFingerprint(100, true, 50)};
  const std::string text = RecordComment(r);
  EXPECT_EQ(text.find('/'), std::string::npos);
  EXPECT_EQ(ParseRecordComment(text), r);
  const ThumbnailRecord old{"preview", {0, -86400, 0}, "0123abcd"};
  EXPECT_EQ(ParseRecordComment(RecordComment(old)), old);
  EXPECT_NE(ThumbnailFingerprint(100, true, 50), ThumbnailFingerprint(100, false, 50));
  EXPECT_NE(ThumbnailFingerprint(100, true, 50), ThumbnailFingerprint(101, true, 50));
  EXPECT_NE(ThumbnailFingerprint(100, true, 50), ThumbnailFingerprint(100, true, 51));
  for (const char* bad : {"", "Created with GIMP", "Galvora thumbnail",
                          "Galvora thumbnail 1; size 1; modified 2.000000003; settings 0123abc",
                          "Galvora thumbnail 1; size -1; modified 2.000000003; settings 0123abcd",
                          "Galvora thumbnail 1; size 1; modified 2.3; settings 0123abcd",
                          "Galvora thumbnail 1; size 1; modified 2.-00000003; settings 0123abcd",
                          "Galvora thumbnail 1; size 1; modified 2.000000003; settings 0123ABCD"}) {
    EXPECT_FALSE(ParseRecordComment(bad)) << bad;
  }
}

TEST(PageNamingTest, ClassicNamesAndNumbers) {
  const PageNaming naming = ClassicPageNaming("Index", 1);
  EXPECT_EQ(naming.name(0), "Index1.htm");
  EXPECT_EQ(naming.name(2), "Index3.htm");
  struct Case {
    const char* name;
    std::optional<int> index;
  } cases[] = {{"Index1.htm", 0},
               {"Index12.htm", 11},
               {"Index0.htm", -1},
               {"Index01.htm", std::nullopt},
               {"Index.htm", std::nullopt},
               {"Index-1.htm", std::nullopt},
               {"index1.htm", std::nullopt},
               {"Index1.html", std::nullopt},
               {"Index99999999999999999999.htm", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(naming.index(c.name), c.index) << c.name;
  EXPECT_TRUE(
      WrittenByGalvora("<!-- This page was created whith Galvora Version 1.2 -->\r\n<HTML>"));
  EXPECT_FALSE(
      WrittenByGalvora("<HTML>\r\n<!-- This page was created whith Galvora Version 1.2 -->"));
  EXPECT_FALSE(WrittenByGalvora("<!-- This page was created whith Galvora Version 1.2"));
}

}  // namespace
