// The HTML page run.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <regex>

#include "generation/ClassicPage.h"
#include "generation/Generation.h"
#include "tests/app/app_fixture.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"
#include "ui/RunWindows.h"

namespace fs = std::filesystem;

// Every test starts with the program running, an empty photos folder selected in the tree, and the
// .png row ticked on top of the default types.
class PagesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    InstallLanguages();
    StartProgram();
    folder_ = MakeFolder("photos");
    optionsWindow->folderTree->SetSelectedPath(folder_);
    optionsWindow->typeList->SetChecked(10, true);  // .png
  }
  // A picture of `bytes` bytes and its thumbnail of w × h.
  void Picture(const std::string& relative, std::size_t bytes = 1000, int w = 100, int h = 75) {
    // The picture is only filler bytes of the given size. The thumbnail is a real JPEG in a
    // Smallprev folder beside the picture, so a path with a subfolder gets its own Smallprev.
    WriteFile(folder_ + relative, std::string(bytes, 'x'));
    const fs::path p = fs::path(folder_ + relative);
    WriteJpeg((p.parent_path() / "Smallprev" / ("Small" + p.filename().string() + ".jpg")).string(),
              w, h);
  }
  std::string Page(const std::string& name) { return ReadFile(folder_ + name); }
  // The search restarts one byte past each hit, so overlapping occurrences count too.
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
  std::string folder_;
};

TEST_F(PagesTest, ExamplePageByteForByte) {
  Picture("a.jpg", 52300, 100, 75);
  Picture("b.png", 200000, 100, 200);
  GenerateHtmlPages();
  // The page must match the stored fixture byte for byte. One page is written for the two handled
  // pictures.
  EXPECT_EQ(Page("Index0.htm"), ReadFile(std::string(GALVORA_FIXTURES) + "/pages/Index0.htm"));
  EXPECT_EQ(mainWindow->totalCountLabel->text(), "2");
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "1");
  EXPECT_EQ(mainWindow->handledCountLabel->text(), "2");
  const std::string last =
      logWindow->actionLog->item(logWindow->actionLog->count() - 1)->text().toStdString();
  // The last action-log line reports the page just written, with its full path.
  EXPECT_NE(last.find(": File written: " + folder_ + "Index0.htm"), std::string::npos);
  EXPECT_FALSE(IsBusy());
}

TEST_F(PagesTest, PageBreaksAndNumbering) {
  struct Case {
    int pictures, perPage, start;
    std::vector<int> cellsPerPage;
  } cases[] = {
      {5, 0, 0, {5}},
      {5, 2, 0, {2, 2, 1}},
      {4, 2, 0, {2, 2}},  // the last page is the one with the last picture
      {40, 10, 0, {10, 10, 10, 10}},
      {3, 2, 7, {2, 1}},  // numbering from the start number
  };
  // Zero per page puts all the pictures on one page; otherwise pages fill in turn. So 5 pictures
  // at 2 per page give 2, 2 and 1, and the files are numbered from the start number, which gives
  // Index7 and Index8 in the last case.
  for (const auto& c : cases) {
    // The folder is emptied each time so that pictures from earlier cases do not count.
    fs::remove_all(folder_);
    for (int i = 0; i < c.pictures; ++i) Picture("p" + std::to_string(i) + ".jpg");
    optionsWindow->picturesPerPageEdit->SetValue(c.perPage);
    optionsWindow->firstPageNumberEdit->SetValue(c.start);
    GenerateHtmlPages();
    for (std::size_t p = 0; p < c.cellsPerPage.size(); ++p) {
      const std::string name = "Index" + std::to_string(c.start + p) + ".htm";
      EXPECT_EQ(Count(Page(name), "<TD>"), c.cellsPerPage[p])
          << c.pictures << "/" << c.perPage << " " << name;
    }
    // No page exists past the last expected one, so 4 pictures at 2 per page write no empty third
    // page.
    EXPECT_FALSE(
        fs::exists(folder_ + "Index" + std::to_string(c.start + c.cellsPerPage.size()) + ".htm"));
    // The written counter equals the number of pages in the folder run.
    EXPECT_EQ(mainWindow->writtenCountLabel->text().toInt(),
              static_cast<int>(c.cellsPerPage.size()));
  }
}

TEST_F(PagesTest, TableRows) {
  struct Case {
    int pictures, columns;
    std::vector<int> rows;  // cells per row, in order
  } cases[] = {
      {6, 4, {4, 2}},
      {4, 4, {4, 0}},  // the page ends with an empty row
      {3, 1, {1, 1, 1, 0}},
      {3, 0, {1, 1, 1, 0}},
  };
  // Rows fill up to the column count, and a page whose last row is full ends with an empty row, so
  // 4 pictures in 4 columns give {4, 0}. Zero columns lays out like one.
  for (const auto& c : cases) {
    fs::remove_all(folder_);
    for (int i = 0; i < c.pictures; ++i) Picture("p" + std::to_string(i) + ".jpg");
    optionsWindow->tableColumnsEdit->SetValue(c.columns);
    GenerateHtmlPages();
    const std::string page = Page("Index0.htm");
    std::vector<int> rows;
    // Each match is one row. Group 1 holds its cell lines, whose <TD> count gives the row size, so
    // an empty row counts 0.
    const std::regex row("<TR ALIGN=CENTER>\r\n((  <TD>[^\r]*\r\n)*)</TR>");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row);
         it != std::sregex_iterator(); ++it) {
      rows.push_back(Count((*it)[1].str(), "<TD>"));
    }
    EXPECT_EQ(rows, c.rows) << c.pictures << " in " << c.columns;
  }
}

TEST_F(PagesTest, AlignmentTableOffMetaAndMemos) {
  Picture("a.jpg", 1023);
  Picture("b.jpg", 2047);
  GenerateHtmlPages();
  // Sizes are shown in whole Ko, rounded down: 1023 bytes give 0 Ko and 2047 bytes give 1 Ko.
  EXPECT_NE(Page("Index0.htm").find("<BR>0 Ko</TD>"), std::string::npos);
  EXPECT_NE(Page("Index0.htm").find("<BR>1 Ko</TD>"), std::string::npos);

  // With no alignment chosen, the DIV and row attributes are left empty. Index 2 writes LEFT in
  // both, and the border value goes into the TABLE tag.
  optionsWindow->tableAlignCombo->setCurrentIndex(-1);
  GenerateHtmlPages();
  EXPECT_NE(Page("Index0.htm").find("<DIV ALIGN=\"\">\r\n<TABLE BORDER=3>\r\n<TR ALIGN=>\r\n"),
            std::string::npos);
  optionsWindow->tableAlignCombo->setCurrentIndex(2);
  optionsWindow->tableBorderEdit->SetValue(9);
  GenerateHtmlPages();
  EXPECT_NE(Page("Index0.htm").find("<DIV ALIGN=\"LEFT\">\r\n<TABLE BORDER=9>\r\n<TR ALIGN=LEFT>"),
            std::string::npos);

  // With the table off, pictures follow one another as links with no cells. The header memo's line
  // break becomes CR LF, the footer follows the last link directly, and the background 0xFF is
  // written as #FF0000.
  optionsWindow->tableBox->setChecked(false);
  optionsWindow->descriptionEdit->setText("Holidays");
  optionsWindow->copyrightEdit->setText("(c) us");
  optionsWindow->headerBox->setChecked(true);
  optionsWindow->headerMemo->setPlainText("<H1>Top</H1>\n<HR>");
  optionsWindow->footerBox->setChecked(true);
  optionsWindow->footerMemo->setPlainText("<P>End</P>");
  optionsWindow->pictureBorderEdit->SetValue(2);
  optionsWindow->pageTitleEdit->setText("My pictures");
  optionsWindow->SetBackgroundColor(0xFF);
  GenerateHtmlPages();
  const std::string expected =
      "<!-- This page was created whith Galvora Version 0.9 -->\r\n<HTML>\r\n<HEAD>\r\n"
      "<TITLE>My pictures</TITLE>\r\n<META NAME=\"GENERATOR\" CONTENT=\"Galvora\">\r\n"
      "<META NAME=\"DESCRIPTION\" CONTENT=\"Holidays\">\r\n"
      "<META NAME=\"COPYRIGHT\" CONTENT=\"(c) us\">\r\n</HEAD>\r\n"
      "<BODY BGCOLOR=\"#FF0000\" TEXT=\"#FFFFFF\">\r\n<H1>Top</H1>\r\n<HR>\r\n"
      "<A HREF=\"a.jpg\"><IMG SRC=\"Smallprev/Smalla.jpg.jpg\" WIDTH=\"100\" HEIGHT=\"75\" "
      "BORDER=\"2\" ALT=\"a.jpg\"></A>"
      "<A HREF=\"b.jpg\"><IMG SRC=\"Smallprev/Smallb.jpg.jpg\" WIDTH=\"100\" HEIGHT=\"75\" "
      "BORDER=\"2\" ALT=\"b.jpg\"></A><P>End</P>\r\n</BODY>\r\n</HTML>\r\n";
  EXPECT_EQ(Page("Index0.htm"), expected);
}

TEST_F(PagesTest, ThumbnailsMissingOrTooWideGetNoCell) {
  Picture("a.jpg");
  WriteFile(folder_ + "b.jpg", "no thumbnail");
  Picture("c.jpg", 100, 1001, 10);  // wider than the width control's upper bound
  GenerateHtmlPages();
  // Only a.jpg gets a cell, since b.jpg has no thumbnail and c.jpg's is too wide. All three still
  // count as handled.
  EXPECT_EQ(Count(Page("Index0.htm"), "<TD>"), 1);
  EXPECT_EQ(mainWindow->handledCountLabel->text(), "3");
}

TEST_F(PagesTest, EachFolderGetsOnePageRun) {
  Picture("apple.jpg");
  Picture("m/photo.jpg");
  Picture("zebra.jpg");
  GenerateHtmlPages();
  // A subfolder whose name sorts between its parent's pictures no longer
  // splits them: one Index0.htm holds both, and nothing overwrites it.
  EXPECT_EQ(Count(Page("Index0.htm"), "<TD>"), 2);
  EXPECT_NE(Page("Index0.htm").find("apple.jpg"), std::string::npos);
  EXPECT_NE(Page("Index0.htm").find("zebra.jpg"), std::string::npos);
  EXPECT_NE(Page("m/Index0.htm").find("photo.jpg"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder_ + "Index1.htm"));
  // Two pages are written: the photos folder's Index0.htm and m/Index0.htm.
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "2");
}

TEST_F(PagesTest, NamesThatWouldBreakThePageAreEncoded) {
  const std::string names[] = {"a b&c.jpg", "\xC3\xA9.jpg", "a#1.jpg", "100%.jpg", "q\"x.jpg"};
  for (const auto& n : names) Picture(n);
  GenerateHtmlPages();
  const std::string page = Page("Index0.htm");
  // In links and sources, "&" becomes "&amp;" while a space stays as it is. "#", "%" and a quote
  // are percent-encoded, and each non-ASCII byte becomes its own %XX. ALT text takes only the HTML
  // escapes.
  EXPECT_NE(page.find("<A HREF=\"a b&amp;c.jpg\"><IMG SRC=\"Smallprev/Smalla b&amp;c.jpg.jpg\""),
            std::string::npos);
  EXPECT_NE(page.find("ALT=\"a b&amp;c.jpg\""), std::string::npos);
  EXPECT_NE(page.find("HREF=\"%C3%A9.jpg\""), std::string::npos);
  EXPECT_NE(page.find("SRC=\"Smallprev/Small%C3%A9.jpg.jpg\""), std::string::npos);
  EXPECT_NE(page.find("HREF=\"a%231.jpg\""), std::string::npos);
  EXPECT_NE(page.find("HREF=\"100%25.jpg\""), std::string::npos);
  EXPECT_NE(page.find("HREF=\"q%22x.jpg\""), std::string::npos);
  EXPECT_NE(page.find("ALT=\"q&quot;x.jpg\""), std::string::npos);
}

// Hostile names: links stay relative paths that open the picture, never a
// scheme, and entities in names stay text.
TEST_F(PagesTest, LinksNeverReadAsASchemeOrAnEntity) {
  struct Case {
    const char* name;
    const char* href;
    const char* src;  // after "Smallprev/Small"
    const char* alt;
  } cases[] = {
      {"javascript:alert(1).jpg", "javascript%3Aalert(1).jpg", "javascript%3Aalert(1).jpg.jpg",
       "javascript:alert(1).jpg"},
      {"http:evil.jpg", "http%3Aevil.jpg", "http%3Aevil.jpg.jpg", "http:evil.jpg"},
      {"a&amp;b.jpg", "a&amp;amp;b.jpg", "a&amp;amp;b.jpg.jpg", "a&amp;amp;b.jpg"},
      {"x&quot;y.jpg", "x&amp;quot;y.jpg", "x&amp;quot;y.jpg.jpg", "x&amp;quot;y.jpg"},
      {"a\\b.jpg", "a%5Cb.jpg", "a%5Cb.jpg.jpg", "a\\b.jpg"},
      {" lead.jpg", "%20lead.jpg", " lead.jpg.jpg",
       " lead.jpg"},  // inside the thumbnail name: inner
      {"plain name-1_2.jpg", "plain name-1_2.jpg", "plain name-1_2.jpg.jpg",
       "plain name-1_2.jpg"},  // as before
  };
  // A colon becomes %3A in the link and the source but stays in ALT. An entity already in a name
  // has its "&" escaped again, and a backslash becomes %5C. A leading space is encoded in the link
  // but kept in the thumbnail path, where it is not the first character.
  for (const Case& c : cases) Picture(c.name);
  GenerateHtmlPages();
  const std::string page = Page("Index0.htm");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(page.find(std::string("<A HREF=\"") + c.href + "\"><IMG SRC=\"Smallprev/Small" +
                        c.src + "\""),
              std::string::npos);
    EXPECT_NE(page.find(std::string("ALT=\"") + c.alt + "\""), std::string::npos);
  }
  // A trailing space is encoded as well, and so is a name that is only a space.
  EXPECT_EQ(LinkText("trail.jpg "), "trail.jpg%20");
  EXPECT_EQ(LinkText(" "), "%20");
}

TEST_F(PagesTest, APageThatCannotBeWrittenIsCountedAsAnError) {
  Picture("a.jpg");
  // A folder at the page's path makes the write fail. Nothing counts as written, one error is
  // counted and logged with the path, and the run still ends.
  fs::create_directories(folder_ + "Index0.htm/blocker");  // a folder where the page should be
  GenerateHtmlPages();
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "0");
  EXPECT_EQ(mainWindow->errorCountLabel->text(), "1");
  ASSERT_EQ(logWindow->errorLog->count(), 1);
  EXPECT_NE(logWindow->errorLog->item(0)->text().toStdString().find(folder_ + "Index0.htm"),
            std::string::npos);
  EXPECT_FALSE(IsBusy());
}

// A disk that fills up while a page is written (a file size limit stands in
// for it): the old page stays whole, no part of the new one is left beside
// it, and the failure is counted.
TEST_F(PagesTest, APageCutShortLeavesTheOldPage) {
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) Picture(n);
  const std::string old = "<HTML>old page</HTML>\r\n";
  WriteFile(folder_ + "Index0.htm", old);
  // The limit is saved so it can be restored. SIGXFSZ is ignored because by default crossing the
  // limit ends the process, whereas ignored it only makes the write fail.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
  struct rlimit small = saved;
  // 200 bytes is less than a three-picture page needs, so the new page is cut short while it is
  // written.
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  GenerateHtmlPages();
  // The limit and the signal handler are restored before any check, so the later run in this test
  // writes without the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(Page("Index0.htm"), old);
  // No sibling whose name starts with "Index0.htm." may be left behind, so no part of the new page
  // stays in the folder.
  for (const auto& e : fs::directory_iterator(folder_)) {
    EXPECT_EQ(e.path().filename().string().find("Index0.htm."), std::string::npos) << e.path();
  }
  EXPECT_EQ(mainWindow->writtenCountLabel->text(), "0");
  EXPECT_EQ(mainWindow->errorCountLabel->text(), "1");
  // With room again, the page is replaced whole.
  GenerateHtmlPages();
  EXPECT_EQ(Count(Page("Index0.htm"), "<TD>"), 3);
  EXPECT_NE(Page("Index0.htm").find("</HTML>\r\n"), std::string::npos);
}

TEST_F(PagesTest, AnUnreadableThumbnailIsCountedAndThePageClosed) {
  Picture("a.jpg");
  WriteFile(folder_ + "b.jpg", "x");
  // The thumbnail file exists but is not a JPEG. It counts as one error, the other picture keeps
  // its cell, and the page is still closed with </HTML>.
  WriteFile(folder_ + "Smallprev/Smallb.jpg.jpg", "not a jpeg");
  GenerateHtmlPages();
  EXPECT_EQ(mainWindow->errorCountLabel->text(), "1");
  EXPECT_EQ(Count(Page("Index0.htm"), "<TD>"), 1);
  EXPECT_NE(Page("Index0.htm").find("</HTML>\r\n"), std::string::npos);
  EXPECT_FALSE(IsBusy());
}

TEST_F(PagesTest, Utf8DeclaredExactlyWhenThePageHoldsNonAsciiText) {
  // The declaration must come right after <HEAD> and before the title.
  const std::string meta =
      "<HEAD>\r\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\r\n"
      "<TITLE>";
  struct Case {
    std::string title, endCode;
    std::vector<std::string> names;
    int perPage;
    std::vector<bool> declared;  // per page
  } cases[] = {
      {"Web", "", {"a.jpg", "b.jpg"}, 0, {false}},
      {"\xC3\x89t\xC3\xA9 <d'or> & co", "", {"a.jpg"}, 0, {true}},
      // Only the page that holds the name declares it.
      {"Web", "", {"a.jpg", "b.jpg", "\xC3\xA9t\xC3\xA9.jpg"}, 2, {false, true}},
      {"Web", "<P>\xC2\xA9 nous</P>", {"a.jpg"}, 0, {true}},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder_);
    for (const auto& n : c.names) Picture(n);
    optionsWindow->pageTitleEdit->setText(QString::fromStdString(c.title));
    // The footer is switched on only for the case that has footer text.
    optionsWindow->footerBox->setChecked(!c.endCode.empty());
    optionsWindow->footerMemo->setPlainText(QString::fromStdString(c.endCode));
    optionsWindow->picturesPerPageEdit->SetValue(c.perPage);
    GenerateHtmlPages();
    for (std::size_t p = 0; p < c.declared.size(); ++p) {
      const std::string page = Page("Index" + std::to_string(p) + ".htm");
      EXPECT_EQ(Count(page, "charset=UTF-8"), c.declared[p] ? 1 : 0) << c.title << " page " << p;
      if (c.declared[p]) {
        EXPECT_NE(page.find(meta), std::string::npos) << c.title;
      }
    }
  }
}

TEST_F(PagesTest, PagesOfAFolderRunLinkToEachOther) {
  // Five pictures at two per page make Index7 to Index9. The bar names them Page 1 to 3 and shows
  // the current one in bold without a link. It leaves out Previous on the first page and Next on
  // the last.
  for (int i = 0; i < 5; ++i) Picture("p" + std::to_string(i) + ".jpg");
  optionsWindow->picturesPerPageEdit->SetValue(2);
  optionsWindow->firstPageNumberEdit->SetValue(7);
  GenerateHtmlPages();
  // Navigation links carry the text colour, white by default, as their style.
  auto link = [](int n, const std::string& text) {
    return "<A HREF=\"Index" + std::to_string(n) + ".htm\" STYLE=\"color:#FFFFFF\">" + text +
           "</A>";
  };
  EXPECT_NE(
      Page("Index8.htm")
          .find("</DIV>\r\n<P ALIGN=\"CENTER\">" + link(7, "Previous") + " | Page " + link(7, "1") +
                " <B>2</B> " + link(9, "3") + " | " + link(9, "Next") + "</P>\r\n</BODY>"),
      std::string::npos);
  EXPECT_NE(Page("Index7.htm")
                .find("<P ALIGN=\"CENTER\">Page <B>1</B> " + link(8, "2") + " " + link(9, "3") +
                      " | " + link(8, "Next") + "</P>"),
            std::string::npos);
  EXPECT_NE(Page("Index9.htm")
                .find(link(8, "Previous") + " | Page " + link(7, "1") + " " + link(8, "2") +
                      " <B>3</B></P>"),
            std::string::npos);
  // The English navigation words are plain ASCII, so no charset is declared.
  EXPECT_EQ(Count(Page("Index7.htm"), "charset"), 0);

  // The words come from the language: in French the pages declare UTF-8.
  optionsWindow->frenchRadio->click();
  GenerateHtmlPages();
  EXPECT_NE(Page("Index8.htm")
                .find(link(7,
                           "Pr\xC3\xA9"
                           "c\xC3\xA9"
                           "dente") +
                      " | Page "),
            std::string::npos);
  // The French word's non-ASCII bytes make the page declare UTF-8 exactly once.
  EXPECT_EQ(Count(Page("Index8.htm"), "charset=UTF-8"), 1);

  // A folder run of one page has no navigation line.
  optionsWindow->picturesPerPageEdit->SetValue(0);
  GenerateHtmlPages();
  // The single page carries no link to any Index page.
  EXPECT_EQ(Count(Page("Index7.htm"), "Index"), 0);
}
