// Folders that other users can change while a run works in them: linked
// thumbnail folders, folders that go away, names at the system's limit and
// folders that cannot be written. The run must write nothing outside the
// chosen tree and say once per folder what it could not write.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "generation/ClassicPage.h"
#include "generation/Collection.h"
#include "generation/FixedRunSettings.h"
#include "generation/Generation.h"
#include "generation/formats/jpeg.h"
#include "platform/folder.h"
#include "tests/engine/engine_doubles.h"

namespace fs = std::filesystem;

namespace {

// A temporary folder for each test: the chosen tree is tree/; outside/
// beside it holds what a user of the tree must not reach.
class HostileFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() /
        ("galvora-hostile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "tree");
    fs::create_directories(root_ / "outside");
    settings_.folders = {Path("tree")};
    settings_.pageName = "page";
    settings_.version = "test";
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
  void Jpeg(const std::string& relative, int w, int h, int seed = 0) {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    ASSERT_TRUE(formats::WriteJpegFile(Gradient(w, h, seed), 90, Path(relative), nullptr));
  }
  // Lines of the log that start with `prefix`.
  std::vector<std::string> Lines(const RecordingReporter& r, const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& l : r.log) {
      if (l.rfind(prefix, 0) == 0) found.push_back(l);
    }
    return found;
  }
  // Every name under `folder` with its kind and mode, and its size and a hash
  // of its bytes (a link: its target).
  std::map<std::string, std::string> Snapshot(const fs::path& folder) const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      struct stat st {};
      lstat(e.path().c_str(), &st);
      std::string what = std::to_string(st.st_mode) + " ";
      if (S_ISLNK(st.st_mode)) {
        what += fs::read_symlink(e.path()).string();
      } else if (S_ISREG(st.st_mode)) {
        const std::string bytes = ReadAll(e.path());
        what += std::to_string(bytes.size()) + " bytes, hash " +
                std::to_string(std::hash<std::string>()(bytes));
      }
      files[fs::relative(e.path(), folder).string()] = what;
    }
    return files;
  }

  fs::path root_;
  FixedRunSettings settings_;
  RecordingReporter reporter_;
};

TEST_F(HostileFoldersTest, ALinkedThumbnailFolderIsNeitherWrittenNorRead) {
  for (int i = 0; i < 3; ++i) Jpeg("tree/p" + std::to_string(i) + ".jpg", 300, 200, i);
  WriteAll(Path("outside/Smallp0.jpg.jpg"), "not ours");
  fs::create_directory_symlink(Path("outside"), Path("tree/Smallprev"));
  const auto before = Snapshot(Path("outside"));
  GenerateThumbnails(settings_, reporter_);
  EXPECT_EQ(Snapshot(Path("outside")), before);
  EXPECT_EQ(Lines(reporter_, "error"),
            (std::vector<std::string>{"error 11045 " + Path("tree/Smallprev")}));
  EXPECT_EQ(reporter_.Last().written, 0);
  EXPECT_EQ(reporter_.Last().errors, 1);
  EXPECT_EQ(reporter_.Last().handled, 3);

  // The page run does not read the thumbnails through it either.
  WriteAll(Path("outside/Smallp0.jpg.jpg"), ReadAll(Path("tree/p0.jpg")));
  RecordingReporter pages;
  GenerateHtmlPages(settings_, pages);
  EXPECT_EQ(Lines(pages, "error"),
            (std::vector<std::string>{"error 11045 " + Path("tree/Smallprev")}));
  EXPECT_EQ(ReadAll(Path("tree/page1.htm")).find("<IMG"), std::string::npos);
}

// A folder renamed or removed after the pictures were collected is not made
// again: its pictures get no thumbnail, and one line says why.
TEST_F(HostileFoldersTest, AFolderGoneDuringTheRunIsNotMadeAgain) {
  Jpeg("tree/album/a.jpg", 300, 200);
  Jpeg("tree/album/b.jpg", 300, 200);
  Jpeg("tree/kept/c.jpg", 300, 200);
  reporter_.afterCollection = [&] { fs::rename(Path("tree/album"), Path("tree/moved")); };
  GenerateThumbnails(settings_, reporter_);
  EXPECT_FALSE(fs::exists(Path("tree/album")));
  EXPECT_FALSE(fs::exists(Path("tree/moved/Smallprev")));
  EXPECT_TRUE(fs::exists(Path("tree/kept/Smallprev/Smallc.jpg.jpg")));
  EXPECT_EQ(Lines(reporter_, "error"),
            (std::vector<std::string>{"error 11043 " + Path("tree/album") +
                                      ": no such file or directory"}));
  EXPECT_EQ(reporter_.Last().written, 1);
  EXPECT_EQ(reporter_.Last().errors, 1);
}

// Names near the system's limit of 255 bytes: the temporary file's name does
// not grow with the picture's, and a thumbnail name that would pass the limit
// is shortened the same way by the thumbnails and the pages.
TEST_F(HostileFoldersTest, LongNamesGetTheirThumbnailsAndCells) {
  const std::string e = "\xC3\xA9";  // two bytes
  auto named = [&](std::size_t bytes, char fill) {
    std::string n(bytes - 4, fill);
    for (std::size_t i = 200; i + 2 <= n.size(); i += 3) n.replace(i, 2, e);
    return n + ".jpg";
  };
  const std::vector<std::string> names = {named(240, 'a'), named(246, 'b'), named(247, 'c'),
                                          named(255, 'd')};
  std::vector<std::string> pictures = {names[0], names[1], names[2], names[3]};
  // Two names that share their first 250 bytes get two thumbnails.
  std::string twin = names[3];
  twin[250] = 'x';
  pictures.push_back(twin);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    Jpeg("tree/" + pictures[i], 200 + 10 * static_cast<int>(i), 100);
  }
  settings_.workers = 2;
  GenerateThumbnails(settings_, reporter_);
  EXPECT_TRUE(Lines(reporter_, "error").empty()) << Lines(reporter_, "error")[0];
  EXPECT_EQ(reporter_.Last().written, 5);
  std::set<std::string> thumbnails;
  for (const auto& f : fs::directory_iterator(Path("tree/Smallprev"))) {
    thumbnails.insert(f.path().filename().string());
  }
  ASSERT_EQ(thumbnails.size(), 5u);
  for (const std::string& t : thumbnails) {
    EXPECT_LE(t.size(), 255u);
    EXPECT_TRUE(t.ends_with(".jpg")) << t;
  }
  // Up to 255 bytes, the name is the prefix, the picture's name and ".jpg".
  EXPECT_TRUE(thumbnails.count("Small" + names[1] + ".jpg"));
  const std::string shortened = ThumbnailName("Small", names[2]);
  EXPECT_EQ(shortened.size(), 255u);
  EXPECT_EQ(shortened.substr(0, 200), ("Small" + names[2]).substr(0, 200));
  EXPECT_TRUE(thumbnails.count(shortened));
  EXPECT_EQ(ThumbnailName("Small", names[2]), shortened);  // always the same
  EXPECT_NE(ThumbnailName("Small", pictures[3]), ThumbnailName("Small", pictures[4]));
  // Cut before a character, never inside one: the kept start is valid UTF-8.
  const std::string cut = ThumbnailName("Small", names[3]);
  const std::string kept = cut.substr(0, cut.rfind('~'));
  EXPECT_NE(static_cast<unsigned char>(kept.back()), 0xC3);

  settings_.tableLayout = true;
  RecordingReporter pages;
  GenerateHtmlPages(settings_, pages);
  const std::string html = ReadAll(Path("tree/page1.htm"));
  EXPECT_EQ(pages.Last().written, 1);
  EXPECT_NE(html.find("Smallprev/" + LinkText(shortened) + "\""), std::string::npos);
  for (const std::string& p : pictures) {
    EXPECT_NE(html.find("HREF=\"" + LinkText(p) + "\""), std::string::npos) << p.size();
  }
}

// A thumbnail folder that cannot be written gives one line per folder with
// its cause, however many pictures it would hold.
TEST_F(HostileFoldersTest, WriteFailuresAreSaidOncePerFolder) {
  for (int i = 0; i < 3; ++i) {
    Jpeg("tree/a/p" + std::to_string(i) + ".jpg", 300, 200, i);
    Jpeg("tree/b/p" + std::to_string(i) + ".jpg", 300, 200, i);
  }
  WriteAll(Path("tree/a/Smallprev"), "a file where the thumbnail folder goes");
  settings_.workers = 2;
  GenerateThumbnails(settings_, reporter_);
  EXPECT_EQ(
      Lines(reporter_, "error"),
      (std::vector<std::string>{"error 11043 " + Path("tree/a/Smallprev") + ": not a directory"}));
  EXPECT_EQ(reporter_.Last().written, 3);
  EXPECT_EQ(reporter_.Last().errors, 1);

  // Pages: a folder stands where two of b's pages go. That is those pages'
  // own failure, said for each.
  settings_.picturesPerPage = 1;
  fs::create_directories(Path("tree/b/page1.htm/x"));
  fs::create_directories(Path("tree/b/page3.htm/x"));
  RecordingReporter pages;
  GenerateHtmlPages(settings_, pages);
  EXPECT_EQ(
      Lines(pages, "error"),
      (std::vector<std::string>{"error 11048 " + Path("tree/b/page1.htm") + ": is a directory",
                                "error 11048 " + Path("tree/b/page3.htm") + ": is a directory"}));
  EXPECT_TRUE(fs::exists(Path("tree/b/page2.htm")));
  EXPECT_EQ(pages.Last().errors, 2);
}

// Root writes everywhere, so this part runs again as user nobody: a folder
// that cannot be written is said once, with the system's reason.
TEST_F(HostileFoldersTest, DISABLED_FoldersThatCannotBeWrittenAsThisUser) {
  ASSERT_NE(geteuid(), 0u);
  for (int i = 0; i < 3; ++i) Jpeg("tree/p" + std::to_string(i) + ".jpg", 300, 200, i);
  const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec;
  settings_.picturesPerPage = 1;
  struct Case {
    std::string lockedFolder;  // besides the picture folder
    std::string named;         // the folder the lines name
  };
  for (const Case& c : {Case{"", "tree"}, Case{"tree/Smallprev", "tree/Smallprev"}}) {
    if (!c.lockedFolder.empty()) {
      fs::create_directories(Path(c.lockedFolder));
      for (int i = 0; i < 3; ++i) {
        const std::string n = "p" + std::to_string(i) + ".jpg";
        fs::copy_file(Path("tree/" + n), Path(c.lockedFolder + "/Small" + n + ".jpg"));
      }
      fs::permissions(Path(c.lockedFolder), readOnly);
    }
    fs::permissions(Path("tree"), readOnly);
    RecordingReporter thumbnails, pages;
    GenerateThumbnails(settings_, thumbnails);
    GenerateHtmlPages(settings_, pages);
    fs::permissions(Path("tree"), fs::perms::owner_all);
    if (!c.lockedFolder.empty()) fs::permissions(Path(c.lockedFolder), fs::perms::owner_all);
    EXPECT_EQ(Lines(thumbnails, "error"),
              (std::vector<std::string>{"error 11043 " + Path(c.named) + ": permission denied"}));
    EXPECT_EQ(Lines(pages, "error"),
              (std::vector<std::string>{"error 11044 " + Path("tree") + ": permission denied"}));
    EXPECT_EQ(thumbnails.Last().errors, 1);
    EXPECT_EQ(pages.Last().errors, 1);
  }
}

TEST_F(HostileFoldersTest, FoldersThatCannotBeWritten) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string rerun =
      "--gtest_also_run_disabled_tests "
      "--gtest_filter=HostileFoldersTest.DISABLED_FoldersThatCannotBeWrittenAsThisUser";
  std::string command;
  if (geteuid() != 0) {
    command = "'" + self + "' " + rerun;
  } else if (const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
             std::system((nobody + "test -x '" + self + "' >/dev/null 2>&1").c_str()) == 0) {
    command = nobody + "'" + self + "' " + rerun;
  } else {
    GTEST_SKIP() << "running as root, and user nobody cannot run this test";
  }
  EXPECT_EQ(std::system((command + " >&2").c_str()), 0) << command;
}

// Links to single files: one that leads out of the tree is left out and
// said once; one inside is read as its target. A picture swapped for a link
// after it was collected is not read either.
TEST_F(HostileFoldersTest, LinkedFilesAreReadOnlyInsideTheTree) {
  Jpeg("outside/p0.jpg", 300, 200);
  fs::permissions(Path("outside/p0.jpg"), fs::perms::owner_read);  // root's own
  Jpeg("tree/sub/real.jpg", 320, 200);
  Jpeg("tree/swapped.jpg", 300, 200);
  fs::create_symlink("../outside/p0.jpg", Path("tree/stolen.jpg"));
  fs::create_symlink(Path("outside/p0.jpg"), Path("tree/absolute.jpg"));
  fs::create_symlink("sub/real.jpg", Path("tree/inside.jpg"));
  fs::create_symlink("inside.jpg", Path("tree/chain.jpg"));
  fs::create_symlink(Path("tree/sub"), Path("tree/linked sub"));  // a folder inside: entered
  reporter_.afterCollection = [&] {
    fs::remove(Path("tree/swapped.jpg"));
    fs::create_symlink(Path("outside/p0.jpg"), Path("tree/swapped.jpg"));
  };
  GenerateThumbnails(settings_, reporter_);
  EXPECT_EQ(Lines(reporter_, "error"),
            (std::vector<std::string>{"error 11046 " + Path("tree/absolute.jpg"),
                                      "error 11046 " + Path("tree/stolen.jpg"),
                                      "error 11046 " + Path("tree/swapped.jpg")}));
  EXPECT_FALSE(fs::exists(Path("tree/Smallprev/Smallstolen.jpg.jpg")));
  EXPECT_FALSE(fs::exists(Path("tree/Smallprev/Smallabsolute.jpg.jpg")));
  EXPECT_FALSE(fs::exists(Path("tree/Smallprev/Smallswapped.jpg.jpg")));
  int w = 0, h = 0;
  for (const char* made :
       {"tree/Smallprev/Smallinside.jpg.jpg", "tree/Smallprev/Smallchain.jpg.jpg",
        "tree/linked sub/Smallprev/Smallreal.jpg.jpg"}) {
    ASSERT_TRUE(formats::ReadJpegSize(Path(made), w, h)) << made;
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 62);
  }
  // Links left out when the pictures are collected are said, not counted as
  // errors; a picture that became one during the run is an error of the run.
  EXPECT_EQ(reporter_.Last().errors, 1);
}

// A picture folder swapped for a link after the pictures were collected: the
// run writes nothing where the link leads.
TEST_F(HostileFoldersTest, AFolderSwappedForALinkIsNotWrittenThrough) {
  Jpeg("tree/album/a.jpg", 300, 200);
  fs::create_directories(Path("outside/victim"));
  reporter_.afterCollection = [&] {
    fs::rename(Path("tree/album"), Path("tree/album.real"));
    fs::create_directory_symlink(Path("outside/victim"), Path("tree/album"));
  };
  GenerateThumbnails(settings_, reporter_);
  EXPECT_TRUE(fs::is_empty(Path("outside/victim")));
  EXPECT_EQ(Lines(reporter_, "error"),
            (std::vector<std::string>{"error 11043 " + Path("tree/album") +
                                      ": replaced by someone else while the run worked on it"}));
}

// A file opened inside a folder is a regular file named there, never what a
// link leads to, and a pipe named like one does not hang the opening.
TEST_F(HostileFoldersTest, OnlyRegularFilesAreOpenedForReading) {
  WriteAll(Path("tree/file"), "bytes");
  WriteAll(Path("outside/file"), "secret");
  fs::create_symlink(Path("outside/file"), Path("tree/link"));
  fs::create_symlink("file", Path("tree/near link"));
  fs::create_symlink("none", Path("tree/dangling"));
  ASSERT_EQ(mkfifo(Path("tree/pipe").c_str(), 0600), 0);
  fs::create_directory(Path("tree/folder"));
  struct Case {
    const char* name;
    int error;
  };
  const Case cases[] = {{"file", 0},         {"link", ELOOP},  {"near link", ELOOP},
                        {"dangling", ELOOP}, {"pipe", EINVAL}, {"folder", EINVAL},
                        {"missing", ENOENT}};
  const platform::Folder folder = platform::Folder::Open(Path("tree"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int error = -1;
    platform::ReadFile file = folder.OpenFile(c.name, &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(file.IsOpen(), c.error == 0);
    if (!file.IsOpen()) continue;
    EXPECT_EQ(file.Size(), 5u);
    std::string bytes(8, '\0');
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, "bytes");
    EXPECT_EQ(file.Read(bytes.data(), bytes.size()), 0u);
    EXPECT_FALSE(file.Failed());
  }
}

// The gallery page run reads captions and thumbnail sizes inside the tree
// only: a picture, thumbnail or preview swapped for a link to a file outside
// after the pictures were collected is not read through it; a picture linked
// to one inside is read.
TEST_F(HostileFoldersTest, GalleryPagesReadNothingThroughLinksOutOfTheTree) {
  settings_.galleryStyle = true;
  auto caption = [&](const std::string& relative, const std::string& text) {
    auto image = Exiv2::ImageFactory::open(Path(relative));
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.ImageDescription"] = text;
    image->setExifData(exif);
    image->writeMetadata();
  };
  for (const char* name : {"kept", "swapped", "thumb"}) {
    Jpeg("tree/" + std::string(name) + ".jpg", 300, 200);
  }
  caption("tree/kept.jpg", "kept caption");
  fs::create_symlink("kept.jpg", Path("tree/linked.jpg"));
  Jpeg("outside/secret.jpg", 300, 200);
  caption("outside/secret.jpg", "secret caption");
  GenerateThumbnails(settings_, reporter_);
  ASSERT_TRUE(Lines(reporter_, "error").empty());

  class SwappingReporter : public RecordingReporter {
   public:
    std::function<void()> swap;
    void ShowCounters(const RunCounters& c) override {
      if (swap) std::exchange(swap, nullptr)();
      RecordingReporter::ShowCounters(c);
    }
  } pages;
  const std::string secret = Path("outside/secret.jpg");
  pages.swap = [&] {
    for (const char* swapped :
         {"tree/swapped.jpg", "tree/Smallprev/Smallthumb.jpg.jpg",
          "tree/Smallprev/Smallkept.jpg.jpg.web.jpg", "tree/Smallprev/Smallkept.jpg.jpg.2x.jpg"}) {
      fs::remove(Path(swapped));
      fs::create_symlink(secret, Path(swapped));
    }
  };
  GenerateHtmlPages(settings_, pages);
  EXPECT_EQ(Lines(pages, "error"),
            (std::vector<std::string>{"error 11001 " + Path("tree/Smallprev/Smallthumb.jpg.jpg")}));
  const std::string page = ReadAll(Path("tree/index.html"));
  EXPECT_EQ(page.find("secret"), std::string::npos);
  EXPECT_EQ(page.find("data-name=\"thumb.jpg\""), std::string::npos);
  EXPECT_NE(page.find("<a class=\"thumb\" href=\"Smallprev/Smalllinked.jpg.jpg.web.jpg\" "
                      "data-name=\"linked.jpg\" data-caption=\"kept caption\""),
            std::string::npos);
  // Without its preview and 2x thumbnail, a picture links to itself and has
  // its thumbnail only.
  EXPECT_NE(page.find("<a class=\"thumb\" href=\"kept.jpg\" data-name=\"kept.jpg\" "
                      "data-caption=\"kept caption\""),
            std::string::npos);
  EXPECT_NE(page.find("<img src=\"Smallprev/Smallkept.jpg.jpg\" width="), std::string::npos);
  EXPECT_NE(page.find("data-name=\"swapped.jpg\" data-download"), std::string::npos);
}

// Folders below the system's path limit (4096 bytes): made, walked and
// removed by descriptor, since no path reaches them.
class DeepTreeTest : public HostileFoldersTest {
 protected:
  // Makes `levels` folders named `name` below `base`, with a picture at each
  // level in `withPictures`; returns the deepest folder's path.
  std::string MakeChain(const std::string& base, int levels, const std::string& name,
                        const std::set<int>& withPictures) {
    const std::string picture = ReadAll(Path("source.jpg"));
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
    std::string path = base;
    for (int level = 1; level <= levels; ++level) {
      EXPECT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
      const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = next;
      path += "/" + name;
      if (withPictures.count(level)) {
        const int file = openat(fd, "deep.jpg", O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(write(file, picture.data(), picture.size()),
                  static_cast<ssize_t>(picture.size()));
        close(file);
      }
    }
    close(fd);
    return path;
  }
  // The file at `path`, however long, read through descriptors; empty when missing.
  static std::string ReadDeep(const std::string& path) {
    const platform::Folder folder = platform::Folder::Open(path.substr(0, path.rfind('/')));
    const int fd = openat(folder.Descriptor(), path.substr(path.rfind('/') + 1).c_str(), O_RDONLY);
    if (fd < 0) return "";
    std::string bytes(1 << 20, '\0');
    const ssize_t n = read(fd, bytes.data(), bytes.size());
    close(fd);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
  }
  static void RemoveByDescriptor(int folder) {
    DIR* d = fdopendir(dup(folder));
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") entries.emplace_back(n, e->d_type == DT_DIR);
    }
    closedir(d);
    for (const auto& [n, isFolder] : entries) {
      if (isFolder) {
        const int sub = openat(folder, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        RemoveByDescriptor(sub);
        close(sub);
      }
      unlinkat(folder, n.c_str(), isFolder ? AT_REMOVEDIR : 0);
    }
  }
  void TearDown() override {
    const int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    RemoveByDescriptor(fd);
    close(fd);
    HostileFoldersTest::TearDown();
  }
};

TEST_F(DeepTreeTest, PicturesBelowThePathLimitGetThumbnailsAndPages) {
  Jpeg("source.jpg", 300, 200);
  const std::string name(60, 'd');
  // 150 levels: 9,150 bytes of path, pictures at 10 and at the bottom.
  const std::string deepest = MakeChain(Path("tree"), 150, name, {10, 150});
  settings_.workers = 2;
  GenerateThumbnails(settings_, reporter_);
  EXPECT_EQ(Lines(reporter_, "error"), std::vector<std::string>{});
  EXPECT_EQ(reporter_.Last().written, 2);
  const std::string thumbnail = ReadDeep(deepest + "/Smallprev/Smalldeep.jpg.jpg");
  ASSERT_FALSE(thumbnail.empty());
  RecordingReporter pages;
  GenerateHtmlPages(settings_, pages);
  EXPECT_EQ(Lines(pages, "error"), std::vector<std::string>{});
  EXPECT_EQ(pages.Last().written, 2);
  EXPECT_NE(ReadDeep(deepest + "/page1.htm").find("Smallprev/Smalldeep.jpg.jpg"),
            std::string::npos);
}

// Past the walk's own limit, each folder not entered is said, with why.
TEST_F(DeepTreeTest, FoldersPastTheWalkLimitAreSaid) {
  Jpeg("source.jpg", 300, 200);
  const std::string name(200, 'e');
  // 170 levels of 201 bytes: 34,170 bytes; the picture at 10 is made.
  MakeChain(Path("tree"), 170, name, {10, 170});
  GenerateThumbnails(settings_, reporter_);
  const auto errors = Lines(reporter_, "error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].ends_with("/ (path longer than 32768 bytes)")) << errors[0].substr(0, 80);
  EXPECT_EQ(reporter_.Last().written, 1);
  EXPECT_EQ(reporter_.Last().errors, 1);
}

// ---- Races: another process changes the folders while the runs write ----

// A process of its own that changes a folder until it is stopped: the
// attacker, a user who can write in the picture folders.
class Racer {
 public:
  explicit Racer(const std::function<void()>& loop) {
    pid_ = fork();
    if (pid_ == 0) {
      loop();
      _exit(0);
    }
  }
  ~Racer() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_;
};

// Puts a link to `target` in the place of every file created in `folders`
// under a name that is not a thumbnail's or a page's: the temporary files.
void SwapNewFilesForLinks(const std::vector<std::string>& folders, const std::string& target) {
  const int watch = inotify_init1(0);
  std::map<int, std::string> watched;
  for (const std::string& f : folders) watched[inotify_add_watch(watch, f.c_str(), IN_CREATE)] = f;
  std::set<std::string> swapped;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      const std::string name = e->len > 0 ? e->name : "";
      if (name.empty() || name.ends_with(".jpg.jpg") || name.ends_with(".htm")) continue;
      const std::string path = watched[e->wd] + "/" + name;
      if (!swapped.insert(path).second) continue;  // our own link
      unlink(path.c_str());
      symlink(target.c_str(), path.c_str());
    }
  }
}

// Swaps `folder` for a link to `target` and back, again and again.
void SwapFolderForLink(const std::string& folder, const std::string& target) {
  const std::string aside = folder + ".real";
  for (;;) {
    rename(folder.c_str(), aside.c_str());
    symlink(target.c_str(), folder.c_str());
    sched_yield();
    unlink(folder.c_str());
    rename(aside.c_str(), folder.c_str());
    sched_yield();
  }
}

class RaceTest : public HostileFoldersTest {
 protected:
  void SetUp() override {
    HostileFoldersTest::SetUp();
    // A file of root's that no one else may read, and a folder of someone else's.
    WriteAll(Path("outside/secret"), "root's secret");
    fs::permissions(Path("outside/secret"), fs::perms::owner_read | fs::perms::owner_write);
    WriteAll(Path("outside/victim/Smallp0.jpg.jpg"), "victim's file");
    for (int i = 0; i < 6; ++i) Jpeg("tree/p" + std::to_string(i) + ".jpg", 900, 600, i);
    fs::create_directories(Path("tree/Smallprev"));
    settings_.width = 500;
    settings_.workers = 2;
    settings_.picturesPerPage = 1;
    // Long pages, so they take a while to write.
    settings_.headerLines.assign(400, std::string(2000, 'x'));
    outside_ = Snapshot(Path("outside"));
  }
  // Twenty rounds of both runs while `racer` runs; nothing outside the tree
  // may change. Returns the errors the runs reported: the races they saw.
  int Rounds(const std::function<void()>& racer) {
    Racer attacker(racer);
    int errors = 0;
    for (int round = 0; round < 20; ++round) {
      RecordingReporter thumbnails, pages;
      GenerateThumbnails(settings_, thumbnails);
      GenerateHtmlPages(settings_, pages);
      errors += thumbnails.Last().errors + pages.Last().errors;
      EXPECT_EQ(Snapshot(Path("outside")), outside_) << "round " << round;
    }
    return errors;
  }
  std::map<std::string, std::string> outside_;
};

TEST_F(RaceTest, TemporaryFilesSwappedForLinks) {
  const std::string secret = Path("outside/secret");
  // Both the picture folder (the pages) and the thumbnail folder are watched.
  EXPECT_GT(Rounds([&] {
              SwapNewFilesForLinks({Path("tree"), Path("tree/Smallprev")}, secret);
            }),
            0);
  // A link that won a race was taken away again: no published name leads out.
  for (const auto& e : fs::recursive_directory_iterator(Path("tree"))) {
    EXPECT_FALSE(e.is_symlink() && fs::read_symlink(e.path()) == secret &&
                 !e.path().filename().string().starts_with(".galvora-"))
        << e.path();
  }
}

TEST_F(RaceTest, ThumbnailFolderSwappedForALink) {
  EXPECT_GT(Rounds([&] { SwapFolderForLink(Path("tree/Smallprev"), Path("outside/victim")); }), 0);
}

}  // namespace
