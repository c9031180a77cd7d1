// The table of picture types, and the signatures that tell a file's format
// by its first bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "generation/formats/formats.h"

namespace {

namespace fs = std::filesystem;

// Reads up to kSignatureBytes from the start of a file. The vector is cut to what was actually
// read, so a shorter file gives a shorter head rather than trailing zeros.
std::vector<std::uint8_t> Head(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> head(formats::kSignatureBytes);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

// For each row of kPictureTypes, checks that the extension is unique and lower-case, meaning
// LowerExtension of "x" + ext gives ext back. The row must also have a description and a format
// with a reader, be found again by FindPictureType as that very row, and have its format in
// kFormats.
TEST(PictureTypes, EveryRowIsWhole) {
  std::set<std::string> extensions;
  for (const formats::PictureType& type : formats::kPictureTypes) {
    const std::string ext = type.Extension;
    EXPECT_TRUE(extensions.insert(ext).second) << "twice: " << ext;
    EXPECT_EQ(ext, formats::LowerExtension("x" + ext)) << "not a lower-case extension: " << ext;
    EXPECT_NE(std::string(type.Description), "") << ext;
    ASSERT_NE(type.format, nullptr) << ext;
    EXPECT_NE(type.format->read, nullptr) << ext;
    EXPECT_EQ(formats::FindPictureType(ext), &type);
    EXPECT_NE(std::find(formats::kFormats.begin(), formats::kFormats.end(), type.format),
              formats::kFormats.end())
        << ext << ": its format is not among those tried by content";
  }
  EXPECT_EQ(formats::FindPictureType(".JPG"), nullptr);  // extensions come lower-cased
  EXPECT_EQ(formats::FindFormat(".xyz"), nullptr);
  // The formats whose files are told by their first bytes come first.
  const auto firstWithout =
      std::find_if(formats::kFormats.begin(), formats::kFormats.end(),
                   [](const formats::Format* f) { return f->holds == nullptr; });
  // Once the first format without a `holds` test appears, none after it may have one.
  EXPECT_TRUE(std::all_of(firstWithout, formats::kFormats.end(),
                          [](const formats::Format* f) { return f->holds == nullptr; }));
}

// Every good fixture shows its own format: a signature that fits the files
// other programs write, and none of a format without one taken for another.
TEST(PictureTypes, FixturesHoldTheirOwnFormat) {
  // Counts the files checked. The final bound fails the test when the fixtures directory is
  // missing or nearly empty, instead of passing with nothing looked at.
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(GALVORA_FIXTURES)) {
    if (!entry.is_regular_file()) continue;
    const fs::path& path = entry.path();
    // Files under a broken folder are skipped, as are files whose extension names no format.
    if (path.string().find("/broken/") != std::string::npos) continue;
    const formats::Format* named = formats::FindFormat(formats::LowerExtension(path.string()));
    if (named == nullptr) continue;
    const std::vector<std::uint8_t> head = Head(path);
    // Read by content, with its own format as the guess from the name, each file must stay in that
    // format.
    EXPECT_EQ(formats::FormatOfContent(*named, head).name, named->name) << path;
    if (named->holds != nullptr) {
      EXPECT_TRUE(named->Holds(head)) << path << " does not show its format's signature";
    }
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

// Each head is read with the named format as the guess, and recognised content wins: PNG bytes
// under a JPEG name read as PNG. An empty head, unknown bytes, a bitmap with an unknown header, or
// PostScript without the EPSF mark falls back to the named JPEG.
TEST(PictureTypes, ContentDecidesOverTheName) {
  using namespace std::literals;
  // Heads with zero bytes inside are built from string_view literals or explicit lengths, because
  // a plain C string would stop at the first zero.
  const auto bytes = [](std::string_view s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
  };
  const formats::Format& jpeg = *formats::FindFormat(".jpg");
  const formats::Format& tga = *formats::FindFormat(".tga");
  struct Case {
    const char* what;
    const formats::Format& named;
    std::vector<std::uint8_t> head;
    const char* readAs;
  } cases[] = {
      {"PNG", jpeg, bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv), "PNG"},
      {"GIF", jpeg, bytes("GIF89a\x01\0\x01\0"sv), "GIF"},
      {"WebP", jpeg, bytes("RIFF\x10\0\0\0WEBPVP8 "sv), "WebP"},
      {"HEIC", jpeg,
       bytes(std::string_view("\0\0\0\x18"
                              "ftypheic\0\0\0\0mif1heic",
                              24)),
       "HEIF"},
      {"AVIF", jpeg,
       bytes(std::string_view("\0\0\0\x1C"
                              "ftypavif\0\0\0\0avifmif1miaf",
                              28)),
       "AVIF"},
      {"AVIF by a compatible brand", *formats::FindFormat(".heic"),
       bytes(std::string_view("\0\0\0\x18"
                              "ftypmif1\0\0\0\0mif1avif",
                              24)),
       "HEIF"},
      {"a video", jpeg,
       bytes(std::string_view("\0\0\0\x18"
                              "ftypisom\0\0\0\0isommp42",
                              24)),
       "Video"},
      {"TIFF", jpeg, bytes("II*\0\x08\0\0\0"sv), "TIFF"},
      {"JPEG in a Targa's name", tga, bytes("\xFF\xD8\xFF\xE0"sv), "JPEG"},
      {"a Targa", tga, bytes("\0\0\x02\0\0\0\0\0\0\0\0\0\x10\0\x10\0\x18\0"sv), "Targa"},
      {"nothing known", jpeg, bytes("hello, world"sv), "JPEG"},
      {"an empty file", jpeg, {}, "JPEG"},
      {"a bitmap with an unknown header", jpeg, bytes("BM\0\0\0\0\0\0\0\0\0\0\0\0\x07\0\0\0"sv),
       "JPEG"},
      {"PostScript that is not encapsulated", jpeg, bytes("%!PS-Adobe-3.0\n"sv), "JPEG"},
      {"encapsulated PostScript", jpeg, bytes("%!PS-Adobe-3.0 EPSF-3.0\n"sv), "EPS"},
  };
  // readAs is compared with the name of the format that FormatOfContent returns.
  for (const Case& c : cases) {
    EXPECT_EQ(formats::FormatOfContent(c.named, c.head).name, c.readAs) << c.what;
  }
}

}  // namespace
