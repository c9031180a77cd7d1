/*
 * Builds the HTML text of a classic thumbnail page in memory, line by line with CRLF endings, then
 * hands it to WriteFileIfChanged. WritePageHeader clears the text and writes the head and body
 * start, and in table mode opens a DIV, a TABLE and the first row. WritePictureCell appends one
 * linked thumbnail per picture: a TD line in table mode, bare anchors otherwise. WritePageFooter
 * closes the last row and table, adds navigation when the run has several pages, and ends the
 * document, after which ClosePage writes it. page.settings must be set before any of these calls.
 */
#include "generation/ClassicPage.h"

#include <array>

#include "generation/Generation.h"
#include "support/text.h"

namespace {

void Line(PageFile& page, const std::string& text) {
  page.text += text;
  page.text += "\r\n";
}

void Put(PageFile& page, const std::string& text) { page.text += text; }

bool TableMode(const PageFile& page) { return page.settings->TableLayout(); }

// The navigation line: the previous page, every page number (the current one
// in bold, not linked) and the next page, in the page's text colour.
void WriteNavigation(PageFile& page) {
  RunSettings& o = *page.settings;
  const std::string colour =
      " STYLE=\"color:" + ColorToHtml(static_cast<std::int32_t>(o.TextColor())) + "\"";
  auto link = [&](std::size_t i, const std::string& text) {
    return "<A HREF=\"" + LinkText(page.run[i]) + "\"" + colour + ">" + text + "</A>";
  };
  std::string line = "<P ALIGN=\"CENTER\">";
  // A previous link only past the first page, a next link only before the last. Example: three
  // pages at index 0 give "1" in bold, links to pages 2 and 3, and a next link to page 2.
  if (page.index > 0) line += link(page.index - 1, o.LanguageText(11060)) + " | ";
  line += o.LanguageText(11062);
  for (std::size_t i = 0; i < page.run.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    line += " " + (i == page.index ? "<B>" + number + "</B>" : link(i, number));
  }
  if (page.index + 1 < page.run.size()) line += " | " + link(page.index + 1, o.LanguageText(11061));
  Line(page, line + "</P>");
}

void Lines(PageFile& page, const std::vector<std::string>& lines) {
  for (const auto& l : lines) Line(page, l);
}

}  // namespace

std::string LinkText(const std::string& name) {
  static const char* kHex = "0123456789ABCDEF";
  // Leading and trailing spaces would be dropped by the browser.
  const std::size_t first = name.find_first_not_of(' ');
  const std::size_t last = name.find_last_not_of(' ');
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // ":" would make "javascript:x.jpg" or "http:x.jpg" a scheme; "\" is a
    // separator to some browsers.
    if (c < 0x20 || c > 0x7E || c == '"' || c == '#' || c == '%' || c == '?' || c == '<' ||
        c == '>' || c == ':' || c == '\\' || (c == ' ' && (i < first || i > last))) {
      out += '%';
      // Each byte becomes two upper-case hex digits, high nibble first: a space outside the kept
      // range, 0x20, becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == '&') {
      // The result sits inside an HTML attribute, so & needs its entity rather than
      // percent-encoding.
      out += "&amp;";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string AttributeText(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string TableAlignment(RunSettings& settings) {
  // Any index other than 0, 1 or 2 yields an empty string.
  switch (settings.TableAlignmentIndex()) {
    case 0:
      return "CENTER";
    case 1:
      return "RIGHT";
    case 2:
      return "LEFT";
    default:
      return "";
  }
}

void WriteRowStart(PageFile& page) {
  if (TableMode(page)) Line(page, "<TR ALIGN=" + TableAlignment(*page.settings) + ">");
}

void WriteRowEnd(PageFile& page) {
  if (TableMode(page)) Line(page, "</TR>");
}

void WritePageHeader(PageFile& page) {
  RunSettings& o = *page.settings;
  // The text is cleared so that a PageFile can be reused for the next page of a run.
  page.text.clear();
  Line(page, "<!-- This page was created whith Galvora Version " + o.Version() + " -->");
  Line(page, "<HTML>");
  Line(page, "<HEAD>");
  if (page.utf8)
    Line(page, "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">");
  Line(page, "<TITLE>" + o.PageTitle() + "</TITLE>");
  Line(page, "<META NAME=\"GENERATOR\" CONTENT=\"Galvora\">");
  const char* const metas[] = {"KEYWORDS", "DESCRIPTION", "CATEGORY", "AUTHOR", "COPYRIGHT"};
  const std::array<std::string, 5> contents = o.MetaContents();
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const char* name = metas[i];
    const std::string& content = contents[i];
    // Meta tags whose content is empty are left out.
    if (!content.empty()) {
      Line(page, std::string("<META NAME=\"") + name + "\" CONTENT=\"" + content + "\">");
    }
  }
  Line(page, "</HEAD>");
  Line(page, "<BODY BGCOLOR=\"" + ColorToHtml(static_cast<std::int32_t>(o.BackgroundColor())) +
                 "\" TEXT=\"" + ColorToHtml(static_cast<std::int32_t>(o.TextColor())) + "\">");
  Lines(page, o.HeaderLines());
  if (TableMode(page)) {
    Line(page, "<DIV ALIGN=\"" + TableAlignment(o) + "\">");
    Line(page, "<TABLE BORDER=" + std::to_string(o.TableBorder()) + ">");
    // The header opens the first row, and the footer's literal </TR> closes the last one, so
    // callers leave the final row open.
    WriteRowStart(page);
  }
}

void WritePageFooter(PageFile& page) {
  if (TableMode(page)) {
    Line(page, "</TR>");
    Line(page, "</TABLE>");
    Line(page, "</DIV>");
  }
  // A run of one page has no navigation line.
  if (page.run.size() > 1) WriteNavigation(page);
  Lines(page, page.settings->FooterLines());
  Line(page, "</BODY>");
  Line(page, "</HTML>");
}

void WritePictureCell(PageFile& page, const std::string& name, const std::string& width,
                      const std::string& height, const std::string& fullPath) {
  RunSettings& o = *page.settings;
  const std::string anchor =
      "<A HREF=\"" + LinkText(name) + "\"><IMG SRC=\"" + LinkText(o.ThumbnailFolder()) + "/" +
      LinkText(ThumbnailName(o.ThumbnailPrefix(), name)) + "\" WIDTH=\"" + width + "\" HEIGHT=\"" +
      height + "\" BORDER=\"" + std::to_string(o.PictureBorder()) + "\" ALT=\"" +
      AttributeText(EscapeForDisplay(name)) + "\"></A>";
  if (!TableMode(page)) {
    Put(page, anchor);
    return;
  }
  std::string cell = "  <TD>";
  if (o.ShowFileSize()) cell += "<P ALIGN=\"CENTER\">";
  cell += anchor;
  // The size is in whole units of 1024 bytes, truncated: a file of 1536 bytes shows "1 Ko".
  if (o.ShowFileSize()) cell += "<BR>" + std::to_string(FileSizeOf(fullPath) / 1024) + " Ko";
  cell += "</TD>";
  Line(page, cell);
}

FileWrite ClosePage(PageFile& page, bool dryRun) {
  // A page with no folder reports a failure without writing anything.
  if (page.folder == nullptr) return FileWrite::Failed;
  // Only the part after the last '/' names the file in the folder. With no '/' in the path, npos +
  // 1 wraps to 0, so the whole path is used. Any failure reason goes into page.writeError.
  return WriteFileIfChanged(*page.folder, page.path.substr(page.path.rfind('/') + 1), page.text,
                            dryRun, &page.writeError);
}
