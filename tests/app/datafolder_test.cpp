// Where the program finds Language/ and Help/: beside itself (a build, a
// portable copy) or in ../share/galvora/ (an installed copy).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/appdir.h"

namespace fs = std::filesystem;

TEST(DataFolder, BesideTheProgramOrInstalledShare) {
  std::random_device rd;
  const fs::path root = fs::temp_directory_path() / ("galvora-data-" + std::to_string(rd()));
  const fs::path bin = root / "prefix/bin";
  const std::string beside = bin.string() + "/";
  const std::string share = (root / "prefix/share/galvora").string() + "/";
  fs::create_directories(bin);
  platform::SetProgramFolder(bin.string());

  EXPECT_EQ(platform::DataFolder(), beside) << "neither: the program's folder";
  fs::create_directories(share + "Language");
  EXPECT_EQ(platform::DataFolder(), share);
  fs::create_directories(beside + "Language");
  EXPECT_EQ(platform::DataFolder(), beside) << "a copy beside the program comes first";

  platform::SetProgramFolder("");
  fs::remove_all(root);
}
