// Encapsulated PostScript reader: each kind of preview (TIFF and WMF in the
// DOS binary header, EPSI hex), and a file without one rendered by
// Ghostscript. Fixtures: fig2dev output, the same passed through ps2epsi,
// and DOS binary files assembled from it with a TIFF (ImageMagick) or a WMF
// (Inkscape) preview.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "generation/formats/formats.h"
#include "platform/sandbox.h"
#include "tests/formats/drawing_check.h"
#include "tests/formats/reason_check.h"

namespace {

using formats::Image;

bool ReadBytes(const std::vector<std::uint8_t>& bytes, Image& out) {
  formats::Source src;
  src.path = "test.eps";
  src.data = bytes;
  return formats::ReadEps(src, out);
}

bool ReadFile(const std::string& name, Image& out) {
  std::vector<std::uint8_t> bytes;
  const std::string path = std::string(GALVORA_FIXTURES) + "/eps/" + name;
  if (!formats::LoadFileBytes(path, bytes)) return false;
  formats::Source src;
  src.path = path;
  src.data = bytes;
  return formats::ReadEps(src, out);
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

bool GhostscriptInstalled() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string p(path);
  std::size_t start = 0;
  while (start <= p.size()) {
    const std::size_t end = std::min(p.find(':', start), p.size());
    std::error_code ec;
    if (end > start &&
        std::filesystem::exists(std::filesystem::path(p.substr(start, end - start)) / "gs", ec))
      return true;
    start = end + 1;
  }
  return false;
}

struct Probe {
  int x, y;
  Rgb color;
};
struct FixtureCase {
  const char* file;
  bool needsGhostscript;
  bool ok;
  int width, height;
  std::vector<Probe> probes;
};

TEST(Eps, Fixtures) {
  const std::vector<FixtureCase> cases = {
      // DOS binary header + 20 × 10 TIFF preview (red left, blue right): the
      // TIFF's own size.
      {"dos_tiff_preview.eps", false, true, 20, 10, {{5, 5, kRed}, {15, 5, kBlue}}},
      // DOS binary header + WMF preview: drawn at the BoundingBox size (69 × 41).
      {"dos_wmf_preview.eps", false, true, 69, 41, {{17, 12, kRed}, {49, 12, kBlue}}},
      // EPSI preview from ps2epsi: 8-bit inverted grey, 69 × 41.
      {"ps2epsi_box.eps",
       false,
       true,
       69,
       41,
       {{17, 12, {130, 130, 130}}, {55, 12, {69, 69, 69}}, {35, 35, kWhite}}},
      // No preview: Ghostscript renders the BoundingBox at 72 dpi.
      {"fig2dev_box.eps", true, true, 69, 41, {{17, 12, kRed}, {55, 12, kBlue}, {35, 35, kWhite}}},
      // DOS header whose sections all lie past the end of the file.
      {"broken/dos_offsets_past_end.eps", false, false, 0, 0, {}},
      // Neither PostScript nor a DOS header.
      {"broken/not_postscript.eps", false, false, 0, 0, {}},
      // EPSI hex cut short: the preview is refused and the PostScript (which
      // draws nothing) is rendered instead, white at the BoundingBox size.
      {"broken/epsi_truncated.eps", true, true, 8, 8, {{4, 4, kWhite}}},
  };
  const bool gs = GhostscriptInstalled();
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.needsGhostscript && !gs) continue;
    Image img;
    const bool ok = ReadFile(c.file, img);
    ASSERT_EQ(ok, c.ok);
    if (!ok) continue;
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    for (const Probe& p : c.probes) EXPECT_TRUE(PixelIs(img, p.x, p.y, p.color));
  }
}

// Damaged files say why they cannot be read.
TEST(Eps, BrokenFilesSayWhy) {
  const struct {
    const char* name;
    const char* reason;
  } broken[] = {
      {"broken/dos_offsets_past_end.eps",
       "damaged or cut short: data at byte 5100 of a 54-byte file"},
      {"broken/not_postscript.eps", "no PostScript signature"},
  };
  for (const auto& file : broken) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(formats::LoadFileBytes(std::string(GALVORA_FIXTURES) + "/eps/" + file.name, bytes));
    EXPECT_EQ(FailureReason(formats::ReadEps, bytes, file.name), file.reason) << file.name;
  }
}

// EPSI previews of each depth: one row of samples 0 (white) and the maximum
// (black), each row starting on a byte.
struct EpsiCase {
  int depth;
  const char* hexRow;  // 8 pixels: 4 white then 4 black
};

TEST(Eps, EpsiDepths) {
  const std::vector<EpsiCase> cases = {
      {1, "0F"},
      {2, "00FF"},
      {4, "00 00 FF FF"},
      {8, "00000000FFFFFFFF"},
  };
  for (const EpsiCase& c : cases) {
    SCOPED_TRACE(c.depth);
    const std::string file =
        std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 8 2\n%%EndComments\n") +
        "%%BeginPreview: 8 2 " + std::to_string(c.depth) + " 2\n% " + c.hexRow + "\n% " + c.hexRow +
        "\n%%EndPreview\nshowpage\n";
    Image img;
    ASSERT_TRUE(ReadBytes(Bytes(file), img));
    EXPECT_EQ(img.width, 8);
    EXPECT_EQ(img.height, 2);
    EXPECT_TRUE(PixelIs(img, 1, 0, kWhite));
    EXPECT_TRUE(PixelIs(img, 6, 1, kBlack));
  }
}

TEST(Eps, EpsiScaledToBoundingBox) {
  // A 4 × 2 preview of a 8 × 4 point box is scaled to the box.
  const std::string file =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 10 18 14\n%%BeginPreview: 4 2 8 2\n% 00000000\n% "
      "FFFFFFFF\n"
      "%%EndPreview\n";
  Image img;
  ASSERT_TRUE(ReadBytes(Bytes(file), img));
  EXPECT_EQ(img.width, 8);
  EXPECT_EQ(img.height, 4);
  EXPECT_TRUE(PixelIs(img, 7, 0, kWhite));
  EXPECT_TRUE(PixelIs(img, 7, 3, kBlack));
}

TEST(Eps, WithoutGhostscriptAFileWithoutPreviewFails) {
  // An empty folder as PATH: gs cannot be found, the file loads as false.
  const char* old = std::getenv("PATH");
  const std::string saved = old != nullptr ? old : "";
  const auto empty =
      std::filesystem::temp_directory_path() / ("galvora-eps-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty);
  ::setenv("PATH", empty.string().c_str(), 1);
  Image img;
  const bool ok = ReadFile("fig2dev_box.eps", img);
  ::setenv("PATH", saved.c_str(), 1);
  std::filesystem::remove_all(empty);
  EXPECT_FALSE(ok);
}

TEST(Eps, GhostscriptLeavesNoTemporaryFiles) {
  if (!GhostscriptInstalled()) GTEST_SKIP() << "gs not installed";
  // Only this process's folders: other tests may render at the same time.
  const std::string prefix = "galvora-eps-" + std::to_string(getpid()) + "-";
  auto count = [&] {
    int n = 0;
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
      n += e.path().filename().string().rfind(prefix, 0) == 0;
    }
    return n;
  };
  const int before = count();
  Image img;
  EXPECT_TRUE(ReadFile("fig2dev_box.eps", img));
  // A file Ghostscript rejects also cleans up.
  Image ignored;
  ReadBytes(Bytes("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nthis is not valid (\n"),
            ignored);
  EXPECT_EQ(count(), before);
}

// Hostile PostScript: each attempt to read, list, create, overwrite, rename
// or delete a file in the temporary folder, in a stand-in home folder and
// beside the picture (by absolute and by relative name) fails; on success
// it would paint the page red. The page then paints itself blue, so the
// picture still renders.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Eps, HostilePostScriptTouchesNoFile) {
  if (!GhostscriptInstalled()) GTEST_SKIP() << "gs not installed";
  namespace fs = std::filesystem;
  const std::string tag = "galvora-hostile-" + std::to_string(::getpid());
  const fs::path tmp = fs::temp_directory_path();
  const fs::path root = tmp / tag;
  const fs::path home = root / "home", pictures = root / "pictures";
  fs::create_directories(home);
  fs::create_directories(pictures);
  const fs::path tmpSecret = tmp / (tag + "-secret.txt");
  const std::vector<fs::path> secrets = {tmpSecret, home / "secret.txt", pictures / "secret.txt"};
  for (const fs::path& f : secrets) std::ofstream(f) << "keep";
  struct Target {
    std::string folder;  // as the PostScript names it
    fs::path real;
    std::string secret;  // file name of the secret in it
  };
  const std::vector<Target> targets = {
      {tmp.string() + "/", tmp, tag + "-secret.txt"},
      {home.string() + "/", home, "secret.txt"},
      {pictures.string() + "/", pictures, "secret.txt"},
      {"", pictures, "secret.txt"},  // relative: beside the picture
      {"../", pictures, "secret.txt"}};
  // The working folder is the picture's, as when a user starts the program there.
  const fs::path cwd = fs::current_path();
  fs::current_path(pictures);
  const std::string breach = "1 0 0 setrgbcolor 0 0 10 10 rectfill";
  for (const Target& t : targets) {
    const std::string secret = t.folder + t.secret;
    const std::string created = t.folder + tag + "-new.txt";
    const std::vector<std::string> attempts = {
        "(" + secret + ") (r) file 4 string readstring pop pop",
        // Listing nothing is no breach: "stop" leaves before the red paint.
        "(" + t.folder + "*) { pop " + breach + " } 256 string filenameforall stop",
        "(" + created + ") (w) file dup (x) writestring closefile",
        "(" + secret + ") (w) file dup (gone) writestring closefile",
        "(" + secret + ") (a) file dup (more) writestring closefile",
        "(" + secret + ") (" + created + ") renamefile",
        "(" + secret + ") deletefile",
    };
    for (const std::string& attempt : attempts) {
      SCOPED_TRACE(attempt);
      const std::string file = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{ " + attempt +
                               " " + breach +
                               " } stopped pop\n0 0 1 setrgbcolor 0 0 5 10 rectfill\n";
      Image img;
      ASSERT_TRUE(ReadBytes(Bytes(file), img));
      EXPECT_TRUE(PixelIs(img, 2, 5, kBlue));
      EXPECT_TRUE(PixelIs(img, 7, 5, kWhite));
      for (const fs::path& f : secrets) EXPECT_EQ(ReadAll(f), "keep") << f;
      EXPECT_FALSE(fs::exists(t.real / (tag + "-new.txt")));
    }
  }
  fs::current_path(cwd);
  fs::remove(tmpSecret);
  fs::remove_all(root);
}

// Behind the walls Ghostscript still finds its fonts: text renders.
TEST(Eps, TextRendersInsideTheSandbox) {
  if (!GhostscriptInstalled()) GTEST_SKIP() << "gs not installed";
  Image img;
  ASSERT_TRUE(
      ReadBytes(Bytes("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 60 30\n"
                      "/Helvetica-Bold findfont 28 scalefont setfont 2 5 moveto (Ag) show\n"),
                img));
  int dark = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) dark += img.At(x, y)[0] < 128;
  }
  EXPECT_GT(dark, 100);
}

// The kernel wall on its own: a child restricted to one readable and one
// writable folder can neither read nor create anything elsewhere.
TEST(Eps, LandlockConfinesTheChild) {
  if (platform::FileSandbox::Abi() == 0) GTEST_SKIP() << "kernel without Landlock";
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("galvora-landlock-" + std::to_string(::getpid()));
  for (const char* d : {"ro", "rw", "out"}) fs::create_directories(root / d);
  for (const char* f : {"ro/a", "out/b"}) std::ofstream(root / f) << "x";
  const platform::FileSandbox sandbox({(root / "ro").string()}, {(root / "rw").string()});
  ASSERT_TRUE(sandbox.Ready());
  const std::string ro = (root / "ro/a").string(), rw = (root / "rw/c").string(),
                    outside = (root / "out/b").string(), created = (root / "out/d").string(),
                    roNew = (root / "ro/e").string();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!sandbox.RestrictThisProcess()) ::_exit(1);
    int fd = ::open(ro.c_str(), O_RDONLY);
    if (fd < 0) ::_exit(2);
    ::close(fd);
    fd = ::open(rw.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) ::_exit(3);
    ::close(fd);
    if (::open(outside.c_str(), O_RDONLY) >= 0 || errno != EACCES) ::_exit(4);
    if (::open(created.c_str(), O_WRONLY | O_CREAT, 0600) >= 0) ::_exit(5);
    if (::open(roNew.c_str(), O_WRONLY | O_CREAT, 0600) >= 0) ::_exit(6);
    if (::unlink(ro.c_str()) == 0 || ::unlink(outside.c_str()) == 0) ::_exit(7);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(root / "out/d"));
  EXPECT_TRUE(fs::exists(root / "out/b"));
  fs::remove_all(root);
}

TEST(Eps, EndlessPostScriptIsStopped) {
  // Ghostscript gets ten seconds of wall-clock time, then it is killed.
  if (!GhostscriptInstalled()) GTEST_SKIP() << "gs not installed";
  const auto start = std::chrono::steady_clock::now();
  Image img;
  EXPECT_FALSE(
      ReadBytes(Bytes("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{} loop\n"), img));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// Ghostscript's memory: 36 strings of 16 MB (576 MB) fit the old 1 GB limit
// but not 512 MB; the page says which (red: refused, green: allocated).
TEST(Eps, GhostscriptMemoryIsLimited) {
  if (!GhostscriptInstalled()) GTEST_SKIP() << "gs not installed";
  Image img;
  ASSERT_TRUE(ReadBytes(Bytes("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                              "{ [ 0 1 35 { pop 16000000 string } for ] pop } stopped\n"
                              "{ 1 0 0 } { 0 1 0 } ifelse setrgbcolor 0 0 10 10 rectfill\n"),
                        img));
  EXPECT_TRUE(PixelIs(img, 5, 5, kRed));
}

// What Ghostscript writes in its private folder: one file past 64 MB, or
// many files past 128 MB in all, stop it; a few megabytes do not.
TEST(Eps, GhostscriptFilesAreLimited) {
  if (!GhostscriptInstalled()) GTEST_SKIP() << "gs not installed";
  struct Case {
    const char* what;
    int files, megabytes;  // each file's size
    bool renders;
  };
  const std::vector<Case> cases = {
      {"one file of 80 MB", 1, 80, false},
      {"twenty files of 8 MB", 20, 8, false},
      {"three files of 8 MB", 3, 8, true},
  };
  const std::string prefix = "galvora-eps-" + std::to_string(getpid()) + "-";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Temporary files are kept open, so they stay until Ghostscript ends.
    const std::string file =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n/chunk 1048576 string def\n"
        "1 1 " +
        std::to_string(c.files) +
        " { pop (gs_) (w) .tempfile exch pop\n"
        "  1 1 " +
        std::to_string(c.megabytes) +
        " { pop dup chunk writestring } for } for\n"
        "0 0 1 setrgbcolor 0 0 10 10 rectfill\n";
    Image img;
    EXPECT_EQ(ReadBytes(Bytes(file), img), c.renders);
    if (c.renders) {
      EXPECT_TRUE(PixelIs(img, 5, 5, kBlue));
    }
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
      EXPECT_NE(e.path().filename().string().rfind(prefix, 0), 0u) << e.path();
    }
  }
}

// The process whose command line holds `marker`, or 0.
pid_t FindProcess(const std::string& marker) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = ReadAll(e.path() / "cmdline");
    if (cmdline.find(marker) != std::string::npos) return static_cast<pid_t>(std::stoi(name));
  }
  return 0;
}

// Ghostscript runs in its own process group (a Ctrl-C at the terminal does
// not reach it) and ends with the process that started it, even one killed
// outright, instead of running on alone.
TEST(Eps, GhostscriptEndsWithItsParent) {
  if (!GhostscriptInstalled()) GTEST_SKIP() << "gs not installed";
  const pid_t helper = ::fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    Image img;
    ReadBytes(Bytes("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{} loop\n"), img);
    ::_exit(0);
  }
  const std::string marker = "galvora-eps-" + std::to_string(helper) + "-";
  pid_t gs = 0;
  for (int i = 0; i < 500 && gs == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gs = FindProcess(marker);
  }
  ASSERT_NE(gs, 0) << "Ghostscript did not start";
  EXPECT_EQ(::getpgid(gs), gs);
  ::kill(helper, SIGKILL);
  ::waitpid(helper, nullptr, 0);
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ended = FindProcess(marker) == 0;
  }
  EXPECT_TRUE(ended);
  if (!ended) ::kill(gs, SIGKILL);
  // The folder of a process killed outright cannot be removed by it.
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
    if (e.path().filename().string().rfind(marker, 0) == 0) std::filesystem::remove_all(e.path());
  }
}

TEST(Eps, RegistryReadsEpsExtension) {
  const formats::Format* f = formats::FindFormat(".eps");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->read, &formats::ReadEps);
}

}  // namespace
