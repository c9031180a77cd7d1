// The command line, tested as a process: the built program is started from a
// portable copy in a temporary folder (its executable, Galvora.ini and the
// language files), with no display variable set, and its exit status, output
// and files are checked. The settings file must come out byte for byte unchanged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QImage>
#include <QProcess>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <thread>

#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"
#include "tests/formats/cut_pictures.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int exit = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A w × h gradient picture, as JPEG or PNG by the extension of path.
void WritePicture(const fs::path& path, int w, int h) {
  formats::Image image;
  image.width = w;
  image.height = h;
  image.pixels.resize(image.Stride() * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &image.pixels[image.Stride() * y + 3 * x];
      p[0] = static_cast<std::uint8_t>(x * 255 / w);
      p[1] = static_cast<std::uint8_t>(y * 255 / h);
      p[2] = 128;
    }
  }
  if (path.extension() == ".png") {
    const QImage view(image.pixels.data(), w, h, static_cast<qsizetype>(image.Stride()),
                      QImage::Format_RGB888);
    ASSERT_TRUE(view.save(QString::fromStdString(path.string()), "PNG"));
  } else {
    std::string error;
    ASSERT_TRUE(formats::WriteJpegFile(image, 90, path.string(), &error)) << error;
  }
}

// True when the file ends with a JPEG end-of-image marker: it was written whole.
bool EndsWholeJpeg(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  return bytes.size() > 4 && bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") == 0;
}

int ThumbnailWidth(const fs::path& path) {
  int w = 0, h = 0;
  return formats::ReadJpegSize(path.string(), w, h) ? w : -1;
}

// Every entry under `root` with what a stat shows of it: its inode, time and
// size (a folder's time follows its entries and is left out).
std::map<std::string, std::string> TreeState(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(e.path().c_str(), &st);
    const bool folder = S_ISDIR(st.st_mode);
    tree[e.path().string()] =
        std::to_string(st.st_ino) + " " +
        (folder ? "folder"
                : std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                      " " + std::to_string(st.st_size));
  }
  return tree;
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("galvora-cli-" + std::to_string(rd()));
    program_ = root_ / "program";
    pictures_ = root_ / "Mes photos";
    fs::create_directories(program_);
    fs::create_directories(root_ / "home");
    // A portable copy: the executable (a hard link where the file system allows
    // it, so /proc/self/exe names this folder), its settings and languages.
    std::error_code ec;
    fs::create_hard_link(GALVORA_EXE, program_ / "Galvora", ec);
    if (ec) fs::copy_file(GALVORA_EXE, program_ / "Galvora");
    fs::create_directory_symlink(fs::path(GALVORA_SOURCE_DIR) / "Language", program_ / "Language");
    settings_ =
        "[Language statut]\r\nLanguageGB=1\r\n"
        "[Chemin]\r\nCheminsave=1\r\nCheminPath=" +
        pictures_.string() +
        "\r\n"
        "[save pref geneneration]\r\nEtat=1\r\nLargeur Thumbnails=120\r\nRespect Ratio=1\r\n"
        "Sous rep=Smallprev\r\nPrefixe=Small\r\nNom Pages=Index\r\nNb Images=20\r\n"
        "File: .jpg=1\r\nFile: .png=1\r\n"
        "[LOGs/Files]\r\nErreurs=1\r\nActions=0\r\n";
    WriteFile(program_ / "Galvora.ini", settings_);
  }

  void TearDown() override {
    EXPECT_EQ(ReadFile(program_ / "Galvora.ini"), settings_) << "the settings file was written";
    fs::remove_all(root_);
  }

  // A tree of JPEG and PNG pictures with accents and spaces in names, and a subfolder.
  void MakeTree() {
    fs::create_directories(pictures_ / "Été 2024");
    WritePicture(pictures_ / "plage.jpg", 640, 480);
    WritePicture(pictures_ / "coucher de soleil.png", 400, 300);
    WritePicture(pictures_ / "Été 2024" / "château.jpg", 300, 400);
    WritePicture(pictures_ / "Été 2024" / "forêt.png", 500, 200);
  }

  // `extra` adds variables to the environment, such as a display. `program`
  // starts another program in the same environment.
  QProcess* Start(const QStringList& args, const std::map<QString, QString>& extra = {},
                  const QString& program = {}) {
    auto* process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("HOME", QString::fromStdString((root_ / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((root_ / "home/config").string()));
    env.insert("XDG_STATE_HOME", QString::fromStdString((root_ / "home/state").string()));
    for (const auto& [name, value] : extra) env.insert(name, value);
    process->setProcessEnvironment(env);
    process->start(
        program.isEmpty() ? QString::fromStdString((program_ / "Galvora").string()) : program,
        args);
    EXPECT_TRUE(process->waitForStarted());
    return process;
  }

  // Runs the program with its standard error on a terminal (through
  // script(1)): what a user at a terminal sees, progress line included.
  std::string RunOnTerminal(const QStringList& args) {
    QString command = "exec '" + QString::fromStdString((program_ / "Galvora").string()) + "'";
    for (const QString& arg : args) command += " '" + arg + "'";
    std::unique_ptr<QProcess> process(Start({"-qec", command, "/dev/null"}, {}, "script"));
    EXPECT_TRUE(process->waitForFinished(120000));
    EXPECT_EQ(process->exitCode(), 0);
    return process->readAllStandardOutput().toStdString();
  }

  Result Run(const QStringList& args, const std::map<QString, QString>& extra = {}) {
    std::unique_ptr<QProcess> process(Start(args, extra));
    EXPECT_TRUE(process->waitForFinished(120000));
    Result r;
    r.exit = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    r.out = process->readAllStandardOutput().toStdString();
    r.err = process->readAllStandardError().toStdString();
    return r;
  }

  QString Pictures() const { return QString::fromStdString(pictures_.string()); }

  fs::path root_, program_, pictures_;
  std::string settings_;
};

TEST_F(CommandLineTest, HelpAndVersionNeedNoDisplay) {
  const Result help = Run({"--help"});
  EXPECT_EQ(help.exit, 0);
  for (const char* option :
       {"--thumbnails", "--pages", "--width N", "--quality N", "--update-only", "--recreate-all",
        "--types", "--style STYLE", "--dry-run", "--quiet", "--help", "--version", "Examples:"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.err, "");
  const Result version = Run({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out.rfind("Galvora 0.", 0), 0u) << version.out;
}

// Started for its windows where there is no display (a server, an ssh
// session), the program says so in one line and how to run without windows.
TEST_F(CommandLineTest, WindowsWithoutADisplaySayWhatToDo) {
  const std::map<QString, QString> cases[] = {
      {},                                         // no display named
      {{"DISPLAY", ":4711"}},                     // a display that is not there
      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}  // named empty
  };
  for (const auto& extra : cases) {
    const Result r = Run({}, extra);
    SCOPED_TRACE(extra.empty() ? "none" : extra.begin()->second.toStdString());
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("need a display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Galvora --help"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(program_ / "Logs")) << "nothing was started";
}

TEST_F(CommandLineTest, UsageErrorsExitWithTwoAndNameTheProblem) {
  fs::create_directories(pictures_);
  const QString missing = QString::fromStdString((root_ / "nowhere").string());
  const struct {
    QStringList args;
    const char* named;
  } cases[] = {
      {{"--thumbnails", "--bogus"}, "--bogus"},
      {{"--thumbnails", "--bogus=1"}, "unknown option '--bogus=1'"},
      {{"--thumbnails=yes"}, "takes no value"},
      {{"--thumbnails", missing}, "nowhere"},
      {{"--thumbnails", "--width", "wide"}, "wide"},
      {{"--thumbnails", "--width", "0"}, "--width"},
      {{"--thumbnails", "--quality", "101"}, "--quality"},
      {{"--thumbnails", "--width"}, "needs a value"},
      {{"--pages", "--types", "jpg,xyz"}, "xyz"},
      {{"--pages", "--style", "fancy"}, "fancy"},
      {{"--thumbnails", "--update-only", "--recreate-all"}, "--recreate-all"},
      {{Pictures()}, "--thumbnails"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(fs::exists(pictures_ / "Smallprev"));

  // No folder on the line, the saved one gone and no Pictures folder: no
  // window can ask for one.
  fs::remove_all(pictures_);
  Result r = Run({"--thumbnails"});
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("no folder to handle"), std::string::npos) << r.err;
  // A saved choice that is the whole home folder is walked only when named on the line.
  fs::create_directories(pictures_);
  settings_.replace(settings_.find(pictures_.string()), pictures_.string().size(),
                    (root_ / "home").string());
  WriteFile(program_ / "Galvora.ini", settings_);
  r = Run({"--thumbnails"});
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("name it on the command line"), std::string::npos) << r.err;
}

// The progress line counts the pictures of the run, not the thumbnails an
// earlier run left in the tree.
TEST_F(CommandLineTest, ProgressCountsThePicturesOfTheRun) {
  MakeTree();
  for (int run = 0; run < 2; ++run) {
    const std::string shown = RunOnTerminal({"--thumbnails"});
    const std::size_t last = shown.rfind("Thumbnails: ");
    ASSERT_NE(last, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(last, 15), "Thumbnails: 4/4") << run << ": " << shown;
    EXPECT_EQ(shown.find("/8"), std::string::npos) << run << ": " << shown;
  }
}

// The page style chosen in the Options window holds on the command line, and
// --style overrides it for the run only.
TEST_F(CommandLineTest, SavedPageStyleAndItsOverride) {
  MakeTree();
  settings_.insert(settings_.find("Sous rep="), "Gallery style=1\r\n");
  WriteFile(program_ / "Galvora.ini", settings_);
  Result r = Run({"--thumbnails", "--pages"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(fs::exists(pictures_ / "index.html"));
  EXPECT_FALSE(fs::exists(pictures_ / "Index0.htm"));
  r = Run({"--pages", "--style", "classic"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(fs::exists(pictures_ / "Index0.htm"));
}

TEST_F(CommandLineTest, ThumbnailsAndPagesOfATree) {
  MakeTree();
  // No folder on the line: the saved one. The saved width, 120, is used.
  const Result r = Run({"--thumbnails", "--pages"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "") << "no progress line when standard error is not a terminal";
  for (const fs::path& thumbnail : {pictures_ / "Smallprev/Smallplage.jpg.jpg",
                                    pictures_ / "Smallprev/Smallcoucher de soleil.png.jpg",
                                    pictures_ / "Été 2024/Smallprev/Smallchâteau.jpg.jpg",
                                    pictures_ / "Été 2024/Smallprev/Smallforêt.png.jpg"}) {
    EXPECT_EQ(ThumbnailWidth(thumbnail), 120) << thumbnail;
  }
  for (const fs::path& folder : {pictures_, pictures_ / "Été 2024"}) {
    const std::string page = ReadFile(folder / "Index0.htm");
    EXPECT_NE(page.find("Smallprev/Small"), std::string::npos) << folder;
  }
}

// The command line makes no window and needs no toolkit plugin: with none
// reachable (a qt.conf beside the program sends Qt to an empty plugin folder,
// and so does the environment), it makes the thumbnails and both styles of
// pages, and the pages name the program's version as the windows' runs do.
TEST_F(CommandLineTest, RunsWithoutAnyWindowOrToolkitPlugin) {
  MakeTree();
  const fs::path noPlugins = root_ / "no plugins";
  fs::create_directories(noPlugins);
  WriteFile(program_ / "qt.conf", "[Paths]\nPlugins = " + noPlugins.string() + "\n");
  const std::map<QString, QString> blind = {
      {"QT_PLUGIN_PATH", QString::fromStdString(noPlugins.string())},
      {"QT_QPA_PLATFORM_PLUGIN_PATH", QString::fromStdString(noPlugins.string())}};
  const Result version = Run({"--version"}, blind);
  ASSERT_EQ(version.out.rfind("Galvora ", 0), 0u) << version.out;
  // Major and minor, as the pages give them: "Galvora 0.9.0.1" -> "0.9".
  const std::string whole = version.out.substr(8, version.out.find('\n') - 8);
  const std::string shortVersion = whole.substr(0, whole.find('.', whole.find('.') + 1));
  ASSERT_FALSE(shortVersion.empty());

  Result r = Run({"--thumbnails", "--pages", Pictures()}, blind);
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ThumbnailWidth(pictures_ / "Smallprev/Smallplage.jpg.jpg"), 120);
  for (const fs::path& folder : {pictures_, pictures_ / "Été 2024"}) {
    const std::string page = ReadFile(folder / "Index0.htm");
    EXPECT_EQ(page.substr(0, page.find("\r\n")),
              "<!-- This page was created whith Galvora Version " + shortVersion + " -->")
        << folder;
  }
  r = Run({"--pages", "--style", "gallery", Pictures()}, blind);
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(ReadFile(pictures_ / "index.html")
                .find("<meta name=\"generator\" content=\"Galvora " + shortVersion + "\">"),
            std::string::npos);

  // Metafiles draw their text with fonts, which need the toolkit's offscreen
  // plugin: here it is missing, and that is what stops the run.
  r = Run({"--thumbnails", "--types", "wmf", Pictures()}, blind);
  EXPECT_NE(r.exit, 0);
  EXPECT_NE(r.err.find("plugin"), std::string::npos) << r.err;
}

// A metafile's text is drawn by the command line too (fonts need the
// toolkit's offscreen application, made only for such types).
TEST_F(CommandLineTest, MetafileTextIsDrawnWithoutADisplay) {
  fs::create_directories(pictures_);
  // Two shapes above the word "Text" in the lower left corner.
  fs::copy_file(fs::path(GALVORA_FIXTURES) / "emf/fig2dev_box.emf", pictures_ / "box.emf");
  const Result r = Run({"--thumbnails", "--types", "emf", "--width", "300", Pictures()});
  EXPECT_EQ(r.exit, 0) << r.err;
  formats::Image thumbnail;
  ASSERT_TRUE(formats::ReadFlattenedFile(*formats::FindFormat(".jpg"),
                                         (pictures_ / "Smallprev/Smallbox.emf.jpg").string(), 0,
                                         true, thumbnail));
  ASSERT_GT(thumbnail.width, 200);
  int dark = 0;
  for (int y = thumbnail.height * 3 / 4; y < thumbnail.height; ++y) {
    for (int x = 0; x < thumbnail.width / 4; ++x) {
      const std::uint8_t* p = &thumbnail.pixels[thumbnail.Stride() * y + 3 * x];
      dark += p[0] < 100 && p[1] < 100 && p[2] < 100;
    }
  }
  EXPECT_GT(dark, 20) << "no text in the lower left corner";
}

TEST_F(CommandLineTest, OverridesHoldForOneRun) {
  MakeTree();
  const fs::path other = root_ / "autre dossier";
  fs::create_directories(other);
  WritePicture(other / "a.jpg", 800, 600);
  WritePicture(other / "b.png", 800, 600);
  // Folder and width on the line; only JPEG pictures.
  Result r = Run(
      {"--thumbnails", "--width", "150", "--types", "JPG", QString::fromStdString(other.string())});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(ThumbnailWidth(other / "Smallprev/Smalla.jpg.jpg"), 150);
  EXPECT_FALSE(fs::exists(other / "Smallprev/Smallb.png.jpg"));
  EXPECT_FALSE(fs::exists(pictures_ / "Smallprev")) << "the saved folder was not asked for";

  // Update only keeps a thumbnail made with the same settings and makes the
  // missing one; a new width makes them again; recreate all replaces all.
  const fs::path a = other / "Smallprev/Smalla.jpg.jpg";
  const auto made = fs::last_write_time(a);
  r = Run({"--thumbnails", "--width=150", "--update-only", QString::fromStdString(other.string())});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(fs::last_write_time(a), made);
  EXPECT_EQ(ThumbnailWidth(other / "Smallprev/Smallb.png.jpg"), 150);
  r = Run({"--thumbnails", "--width=90", "--update-only", QString::fromStdString(other.string())});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(ThumbnailWidth(a), 90);
  EXPECT_EQ(ThumbnailWidth(other / "Smallprev/Smallb.png.jpg"), 90);
  const auto remade = fs::last_write_time(a);
  r = Run({"--thumbnails", "--width=90", "--recreate-all", "-q",
           QString::fromStdString(other.string())});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(fs::last_write_time(a), remade);
}

TEST_F(CommandLineTest, DryRunListsWhatItWouldDoAndWritesNothing) {
  MakeTree();
  Result r = Run({"--thumbnails", "--pages", Pictures()});
  ASSERT_EQ(r.exit, 0) << r.err;
  fs::remove(pictures_ / "plage.jpg");
  WritePicture(pictures_ / "nouvelle.jpg", 320, 240);
  const auto before = TreeState(root_);
  r = Run({"--thumbnails", "--pages", "--update-only", "--dry-run", Pictures()});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The new picture's thumbnail, the gone one's, and the page that would
  // show the new thumbnail; the subfolder's page stays as it is.
  const std::string folder = pictures_.string() + "/";
  EXPECT_EQ(r.out, "Would make: " + folder + "Smallprev/Smallnouvelle.jpg.jpg\n" +
                       "Would remove: " + folder + "Smallprev/Smallplage.jpg.jpg\n" +
                       "Would remake: " + folder + "Index0.htm\n");
  // Nothing written anywhere: not the pictures' tree, not the logs.
  EXPECT_EQ(TreeState(root_), before);
}

TEST_F(CommandLineTest, FailuresAreNamedLoggedAndExitWithOne) {
  MakeTree();
  // A damaged picture (random bytes named .jpg), a PNG cut short, and a
  // thumbnail that cannot be written (its path is taken by a folder).
  std::mt19937 random(7);
  std::string noise(3000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  WriteFile(pictures_ / "abîmée.jpg", noise);
  const std::string png = ReadFile(pictures_ / "coucher de soleil.png");
  WriteFile(pictures_ / "Été 2024" / "coupée.png", png.substr(0, png.size() / 2));
  fs::create_directories(pictures_ / "Smallprev/Smallplage.jpg.jpg");

  const Result r = Run({"--thumbnails", "--pages", Pictures()});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
  const std::string log = ReadFile(program_ / "Logs/Error.LOG");
  for (const char* name : {"abîmée.jpg", "coupée.png", "plage.jpg"}) {
    EXPECT_NE(r.err.find(name), std::string::npos) << name << " not in: " << r.err;
    EXPECT_NE(log.find(name), std::string::npos) << name << " not in the error log";
  }
  // The other pictures still got their thumbnails and every folder its page.
  EXPECT_EQ(ThumbnailWidth(pictures_ / "Été 2024/Smallprev/Smallforêt.png.jpg"), 120);
  EXPECT_TRUE(fs::exists(pictures_ / "Index0.htm"));
  EXPECT_TRUE(fs::exists(pictures_ / "Été 2024/Index0.htm"));
}

// Pictures cut short get a thumbnail of their top, and are failures all the
// same: each named on standard error and in the error log with the share read,
// counted in the summary, and the exit status is 1. The files of the types
// not ticked are counted, type by type.
TEST_F(CommandLineTest, PicturesCutShortAndTypesLeftOutAreSaid) {
  fs::create_directories(pictures_);
  const std::vector<cut_test::CutPicture> cut = cut_test::CutPictures();
  for (const cut_test::CutPicture& p : cut) {
    WriteFile(pictures_ / p.name, std::string(p.bytes.begin(), p.bytes.end()));
  }
  WritePicture(pictures_ / "whole.jpg", 200, 100);
  WriteFile(pictures_ / "left.bmp", "BM");
  WriteFile(pictures_ / "Smallprev" / "not counted.bmp", "BM");
  fs::create_directories(pictures_ / "sub");
  WriteFile(pictures_ / "sub" / "LEFT.BMP", "BM");

  const Result r = Run({"--thumbnails", "--quiet", "--types", "jpg,png,gif,tif", Pictures()});
  EXPECT_EQ(r.exit, 1);
  const std::string log = ReadFile(program_ / "Logs/Error.LOG");
  for (const cut_test::CutPicture& p : cut) {
    SCOPED_TRACE(p.name);
    const std::string line =
        "Galvora: Read in part, thumbnail made: " + (pictures_ / p.name).string() +
        " (cut short: only the top ";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_NE(log.find("Read in part, thumbnail made: " + (pictures_ / p.name).string()),
              std::string::npos);
    EXPECT_EQ(ThumbnailWidth(pictures_ / "Smallprev" / ("Small" + p.name + ".jpg")), 64);
  }
  EXPECT_EQ(ThumbnailWidth(pictures_ / "Smallprev/Smallwhole.jpg.jpg"), 120);
  // The failures first, then the summary.
  const std::string summary =
      "Galvora: 4 pictures are cut short: their thumbnails show only the part that could be read "
      "– see the log\n"
      "Galvora: 2 BMP pictures left out: tick .bmp in Options\n";
  EXPECT_TRUE(r.err.ends_with(summary)) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 6) << r.err;
}

TEST_F(CommandLineTest, InterruptCancelsLikeCancel) {
  fs::create_directories(pictures_);
  constexpr int kCount = 150;
  for (int i = 0; i < kCount; ++i) {
    WritePicture(pictures_ / ("p" + std::to_string(1000 + i) + ".jpg"), 1600, 1200);
  }
  std::unique_ptr<QProcess> process(Start({"--thumbnails", "--pages", Pictures()}));
  const fs::path thumbnails = pictures_ / "Smallprev";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(fs::exists(thumbnails) && !fs::is_empty(thumbnails)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(::kill(static_cast<pid_t>(process->processId()), SIGINT), 0);
  ASSERT_TRUE(process->waitForFinished(60000));
  EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process->exitCode(), 130);
  // Stopped early, every thumbnail written is whole, and no page was started.
  int written = 0;
  for (const auto& entry : fs::directory_iterator(thumbnails)) {
    EXPECT_TRUE(EndsWholeJpeg(entry.path())) << entry.path();
    EXPECT_EQ(ThumbnailWidth(entry.path()), 120) << entry.path();
    ++written;
  }
  EXPECT_GT(written, 0);
  EXPECT_LT(written, kCount);
  EXPECT_FALSE(fs::exists(pictures_ / "Index0.htm"));
}

// Random bytes named like a picture: a file every reader refuses.
void WriteDamaged(const fs::path& path, unsigned seed) {
  std::mt19937 random(seed);
  std::string noise(3000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  WriteFile(path, noise);
}

// A name made by whoever can create files in a picture folder reaches the
// terminal and the error log escaped: no terminal sequence, no second line.
TEST_F(CommandLineTest, NamesReachStandardErrorAndTheLogEscaped) {
  MakeTree();
  WriteDamaged(pictures_ / "x\x1b[2J\x1b]52;c;aGk=\x07\nforged\xff.jpg", 1);
  const Result r = Run({"--thumbnails", Pictures()});
  EXPECT_EQ(r.exit, 1);
  const std::string shown = "x\\e[2J\\e]52;c;aGk=\\a\\nforged\\xff.jpg";
  const std::string log = ReadFile(program_ / "Logs/Error.LOG");
  for (const std::string& text : {r.err, log}) {
    EXPECT_NE(text.find(shown), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
  }
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// Two runs at once (two cron jobs) each log 40 failures: the error log keeps
// all 80, each once.
TEST_F(CommandLineTest, RunsAtOnceKeepEachOthersLogLines) {
  constexpr int kFailures = 40;
  for (const char* folder : {"one", "two"}) {
    fs::create_directories(root_ / folder);
    for (int i = 0; i < kFailures; ++i) {
      WriteDamaged(root_ / folder / ("bad " + std::to_string(i) + ".jpg"),
                   static_cast<unsigned>(i));
    }
  }
  std::unique_ptr<QProcess> one(
      Start({"--thumbnails", QString::fromStdString((root_ / "one").string())}));
  std::unique_ptr<QProcess> two(
      Start({"--thumbnails", QString::fromStdString((root_ / "two").string())}));
  for (QProcess* p : {one.get(), two.get()}) {
    ASSERT_TRUE(p->waitForFinished(120000));
    EXPECT_EQ(p->exitCode(), 1);
  }
  const std::string log = ReadFile(program_ / "Logs/Error.LOG");
  for (const char* folder : {"one", "two"}) {
    for (int i = 0; i < kFailures; ++i) {
      const std::string name = (root_ / folder / ("bad " + std::to_string(i) + ".jpg")).string();
      EXPECT_NE(log.find(name + " ("), std::string::npos) << name;
    }
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 * kFailures);
}

// SIGTERM (a service stopped, a shutdown) and SIGHUP (the terminal closed) stop
// a run as Ctrl-C does: the pictures in flight are finished, no temporary
// file is left, the error log is written, and the status names the signal.
TEST_F(CommandLineTest, StopSignalsCancelLikeCtrlC) {
  struct Case {
    int signal, exit;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  constexpr int kCount = 120;
  fs::create_directories(pictures_);
  WriteDamaged(pictures_ / "a damaged.jpg", 3);
  for (int i = 0; i < kCount; ++i) {
    WritePicture(pictures_ / ("p" + std::to_string(1000 + i) + ".jpg"), 1600, 1200);
  }
  const fs::path thumbnails = pictures_ / "Smallprev";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    fs::remove_all(thumbnails);
    fs::remove_all(program_ / "Logs");
    std::unique_ptr<QProcess> process(Start({"--thumbnails", "--pages", Pictures()}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(fs::exists(thumbnails) && !fs::is_empty(thumbnails)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(process->processId()), c.signal), 0);
    ASSERT_TRUE(process->waitForFinished(60000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), c.exit);
    int written = 0;
    for (const auto& entry : fs::directory_iterator(thumbnails)) {
      EXPECT_EQ(entry.path().extension(), ".jpg") << "left behind: " << entry.path();
      EXPECT_TRUE(EndsWholeJpeg(entry.path())) << entry.path();
      ++written;
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, kCount);
    EXPECT_FALSE(fs::exists(pictures_ / "Index0.htm"));
    EXPECT_NE(ReadFile(program_ / "Logs/Error.LOG").find("a damaged.jpg"), std::string::npos);
  }
}

// "galvora ... 2>&1 | head -1": once the reader of standard error is gone,
// the messages stop and the run goes on to its end, pages and log included.
TEST_F(CommandLineTest, AClosedStandardErrorOnlyStopsTheMessages) {
  constexpr int kDamaged = 20, kGood = 40;
  fs::create_directories(pictures_);
  for (int i = 0; i < kDamaged; ++i) {
    WriteDamaged(pictures_ / ("bad " + std::to_string(10 + i) + ".jpg"), static_cast<unsigned>(i));
  }
  for (int i = 0; i < kGood; ++i) {
    WritePicture(pictures_ / ("p" + std::to_string(10 + i) + ".jpg"), 200, 150);
  }
  const fs::path status = root_ / "status";
  std::unique_ptr<QProcess> shell(new QProcess);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  env.insert("HOME", QString::fromStdString((root_ / "home").string()));
  shell->setProcessEnvironment(env);
  shell->start("bash", {"-c",
                        "\"$0\" --thumbnails --pages \"$1\" 2>&1 | head -n 1; "
                        "echo \"${PIPESTATUS[0]}\" > \"$2\"",
                        QString::fromStdString((program_ / "Galvora").string()), Pictures(),
                        QString::fromStdString(status.string())});
  ASSERT_TRUE(shell->waitForFinished(120000));
  EXPECT_EQ(shell->readAllStandardOutput().count('\n'), 1);
  EXPECT_EQ(ReadFile(status), "1\n");  // failures, not 141 (SIGPIPE)
  int thumbnails = 0;
  for (const auto& entry : fs::directory_iterator(pictures_ / "Smallprev")) {
    thumbnails += entry.path().extension() == ".jpg";
  }
  EXPECT_EQ(thumbnails, kGood);
  EXPECT_TRUE(fs::exists(pictures_ / "Index0.htm"));
  const std::string log = ReadFile(program_ / "Logs/Error.LOG");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kDamaged);
}

}  // namespace
