// The readers' reasons: how they reach the user, and that both language files
// hold every one of them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "generation/formats/formats.h"
#include "generation/formats/reader.h"

namespace {

using formats::Reason;

// The numbered texts of a language file's language section, without the
// quotes that keep a text's spaces.
std::map<int, std::string> LanguageTexts(const std::string& language) {
  // GALVORA_FIXTURES is a path given at build time; the language files sit two folders above it
  // under Language, one .ini per language.
  std::ifstream in(std::string(GALVORA_FIXTURES) + "/../../Language/" + language + ".ini");
  std::map<int, std::string> texts;
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    // Drops the carriage return of CRLF lines, so section names and texts compare equal.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Each section header turns reading on or off; only the section named after the language
    // itself counts, e.g. [French] in French.ini.
    if (!line.empty() && line.front() == '[') inSection = line == "[" + language + "]";
    const auto eq = line.find('=');
    // The order of the checks matters: an empty line has no '=', so front() is never reached on
    // it. Lines starting with ';' are comments.
    if (!inSection || eq == std::string::npos || line.front() == ';') continue;
    std::string text = line.substr(eq + 1);
    // Quotes come off only when both ends have one, so a text can keep spaces at its ends by being
    // written in quotes.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text = text.substr(1, text.size() - 2);
    }
    // Keys are read as numbers; a key given twice keeps its last text.
    texts[std::stoi(line.substr(0, eq))] = text;
  }
  return texts;
}

// Collects the placeholders %1 to %9 of a text; as a set it ignores order and repeats, so a
// translation may move them.
std::set<std::string> Marks(const std::string& text) {
  std::set<std::string> marks;
  const std::regex mark("%[1-9]");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), mark); it != std::sregex_iterator();
       ++it) {
    marks.insert(it->str());
  }
  return marks;
}

TEST(ReasonTest, BothLanguagesHoldEveryReason) {
  const auto english = LanguageTexts("English");
  const auto french = LanguageTexts("French");
  ASSERT_FALSE(english.empty());
  ASSERT_FALSE(french.empty());
  std::set<int> keys;
  // Each reason must have a key of its own, present in both files.
  for (const formats::Why* why : formats::kAllReasons) {
    EXPECT_TRUE(keys.insert(why->key).second) << "key used twice: " << why->key;
    ASSERT_TRUE(english.count(why->key)) << why->key;
    ASSERT_TRUE(french.count(why->key)) << why->key;
    // The program's own text is the English file's.
    EXPECT_EQ(english.at(why->key), why->english);
    // The French words differ, but the text must carry the same placeholders, so every value still
    // finds a place.
    EXPECT_EQ(Marks(french.at(why->key)), Marks(why->english)) << why->key;
  }
  // No text in the reasons' range that no reader gives.
  for (const auto* texts : {&english, &french}) {
    for (const auto& [key, text] : *texts) {
      // Keys 11500 to 11799 are the reasons' range, and any text there must belong to a reason.
      if (key >= 11500 && key <= 11799) {
        EXPECT_TRUE(keys.count(key)) << "unused: " << key;
      }
    }
  }
}

TEST(ReasonTest, TextsTakeTheirValues) {
  // none finds no translation, so ReasonText falls back to the reason's English text; french
  // translates only kCutShort.
  auto none = [](int) { return std::string(); };
  auto french = [](int key) {
    return key == formats::why::kCutShort.key ? "tronqué après %1 octets sur %2" : "";
  };
  const Reason cut{formats::why::kCutShort.key, {"700", "5300"}};
  // %1 and %2 take the values in order: 700, then 5300.
  EXPECT_EQ(formats::ReasonText(cut, none), "cut short after 700 of 5300 bytes");
  EXPECT_EQ(formats::ReasonText(cut, french), "tronqué après 700 octets sur 5300");
  // A library's message as the library gave it, even with a "%1" in it.
  EXPECT_EQ(formats::ReasonText(Reason{0, {"Bogus marker %1"}}, none), "Bogus marker %1");
  // An empty reason gives an empty text.
  EXPECT_EQ(formats::ReasonText(Reason{}, none), "");
}

TEST(ReasonTest, TheFirstReasonNotedIsTheCause) {
  Reason reason;
  formats::Source src;
  const std::uint8_t bytes[] = {1, 2, 3};
  src.data = bytes;
  // With no Reason to write to, Fail still returns false, so a reader can return its result
  // directly.
  EXPECT_FALSE(formats::Fail(src, formats::why::kDamaged));  // nobody asks: nothing noted
  src.reason = &reason;
  // A Reader built from the Source writes to src.reason when it runs past the end.
  formats::Reader r(src);
  r.u32be();  // past the end of the file
  EXPECT_FALSE(r.ok());
  // The later kDamaged does not replace the cut-short reason already noted.
  EXPECT_FALSE(formats::Fail(src, formats::why::kDamaged));
  EXPECT_TRUE(reason.Is(formats::why::kCutShort));
  // The values are the file's 3 bytes and the 4 that the u32 read reached for.
  EXPECT_EQ(reason.values, (std::vector<std::string>{"3", "4"}));
  // A reader over part of the file does not say the file is cut short.
  Reason inner;
  src.reason = &inner;
  // Built from a bare span, this reader has no Reason to write to.
  formats::Reader part(src.data.subspan(1));
  part.u32be();
  EXPECT_TRUE(inner.empty());
}

TEST(ReasonTest, SizeLimitsSayWhichLimit) {
  Reason reason;
  formats::Source src;
  src.reason = &reason;
  // 640×480 at 4 channels passes and notes nothing.
  EXPECT_TRUE(formats::SizeOk(src, 640, 480, 4));
  EXPECT_TRUE(reason.empty());
  struct Case {
    std::int64_t w, h;
    const formats::Why& why;
  } cases[] = {
      {0, 480, formats::why::kNoPixels},
      {70000, 70000, formats::why::kOverPixelLimit},
      {std::int64_t{1} << 31, 1, formats::why::kOverPixelLimit},
      {16000, 16000, formats::why::kOverMemoryLimit},
  };
  // reason is reset for each case, because the first reason noted would otherwise stay. 0 high has
  // no pixels; 70000² (4.9 billion) and 2^31 × 1 break the pixel limit; 16000² is 256 million
  // pixels, which passes that limit, but at 4 bytes each (about 1 GB) it breaks the memory limit.
  for (const Case& c : cases) {
    reason = {};
    EXPECT_FALSE(formats::SizeOk(src, c.w, c.h, 4)) << c.w << "x" << c.h;
    EXPECT_TRUE(reason.Is(c.why)) << c.w << "x" << c.h;
    // The first value is always the width as given.
    EXPECT_EQ(reason.values.at(0), std::to_string(c.w));
  }
}

// A read that fails always says why; one that succeeds says nothing, unless
// the picture was read only in part.
TEST(ReasonTest, ReadFlattenedLeavesAReasonOnlyWhereItBelongs) {
  const std::uint8_t bytes[] = {1, 2, 3};
  struct Case {
    const char* name;
    formats::ReadFn read;
    bool read_ok;
    int key;
  } cases[] = {
      {"silent failure", [](const formats::Source&, formats::Image&) { return false; }, false,
       formats::why::kDamaged.key},
      {"failure with a reason",
       [](const formats::Source& s, formats::Image&) {
         // Fail with values returns false and notes kNoPixels with them.
         return formats::Fail(s, formats::why::kNoPixels, 0, 0);
       },
       false, formats::why::kNoPixels.key},
      {"library message",
       [](const formats::Source& s, formats::Image&) {
         // The message is noted under key 0, yet the reason is not empty.
         return formats::FailWithMessage(s, "Not a JPEG file: starts with 0x01 0x02");
       },
       false, 0},
      {"a variant tried first",
       [](const formats::Source& s, formats::Image& out) {
         // A reason noted while a first variant failed is dropped once the read succeeds: key 0,
         // empty.
         formats::Fail(s, formats::why::kDamaged);
         return out.Allocate(2, 2, 3);
       },
       true, 0},
      {"read in part",
       [](const formats::Source& s, formats::Image& out) {
         // Warn notes a reason without failing the read, and the reason survives the success.
         formats::Warn(s, formats::why::kReadInPart, 40);
         return out.Allocate(2, 2, 3);
       },
       true, formats::why::kReadInPart.key},
      {"out of memory",
       [](const formats::Source&, formats::Image&) -> bool { throw std::bad_alloc(); }, false,
       formats::why::kOutOfMemory.key},
  };
  // ReadFlattened fills in kDamaged when a failing read said nothing, and turns bad_alloc into
  // kOutOfMemory with a false result.
  for (const Case& c : cases) {
    Reason reason;
    formats::Source src;
    src.data = bytes;
    src.reason = &reason;
    formats::Image out;
    const formats::Format format{"test", c.read};
    EXPECT_EQ(formats::ReadFlattened(format, src, out), c.read_ok) << c.name;
    EXPECT_EQ(reason.key, c.key) << c.name;
    // The reason is empty only after a clean success; the library message has key 0 but is not
    // empty.
    EXPECT_EQ(reason.empty(), c.read_ok && c.key == 0) << c.name;
  }
}

}  // namespace
