#include "generation/Generation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "generation/Collection.h"
#include "generation/ProceduresImages.h"
#include "generation/formats/colour.h"
#include "generation/formats/jpeg.h"
#include "i18n/Languages.h"
#include "platform/dirsearch.h"
#include "platform/widgets.h"
#include "settings/Options.h"
#include "support/ProceduresChaine.h"
#include "ui/About.h"
#include "ui/Logs.h"
#include "ui/Procedures.h"
#include "ui/Unit1.h"

namespace {

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

void StartRunCounters(int count) {
  Form1->Gauge1->setMaximum(count);
  Form1->Gauge1->setValue(0);
  Form1->Gauge1->show();
  SetCounter(Form1->Label10, count);
  SetCounter(Form1->Label11, 0);
  SetCounter(Form1->Label8, 0);
}

void EndRun() {
  Form1->Animate2->SetActive(false);
  Form1->Animate2->hide();
  Form1->Gauge1->hide();
  Form1->Gauge1->setValue(0);
  FileList->Clear();
  SetBusy(false);
}

void ShowPreview(const formats::Image& image) {
  const QImage view(image.pixels.data(), image.width, image.height,
                    static_cast<qsizetype>(image.Stride()), QImage::Format_RGB888);
  Form1->Image1->setPixmap(QPixmap::fromImage(view.copy()));
}

// Loads, reduces and writes one thumbnail. Failures after loading are counted
// and logged like load failures, and the run goes on.
void MakeThumbnail(const std::string& picture, const std::string& thumbnail) {
  TOptionsForm* o = OptionsForm;
  TWorkBitmap bitmap;
  bitmap.ReduceToWidth = o->SpinEdit2->Value();
  bitmap.KeepRatio = o->CheckBox2->isChecked();
  WorkBitmap = &bitmap;
  StartPictureTimer();
  if (LoadPicture(picture)) {
    try {
      const int width = o->SpinEdit2->Value();
      if (bitmap.Width() > width) ResizeBitmap(bitmap, width, width, o->CheckBox2->isChecked());
      formats::ConvertToSrgb(bitmap.Pixels);  // per thumbnail pixel, once reduced
      std::string error;
      if (!formats::WriteJpegFile(bitmap.Pixels, o->SpinEdit1->Value(), thumbnail, &error)) {
        throw std::runtime_error(error);
      }
      AddActionLine(11014, thumbnail);
      if (Form1->CheckBox3->isChecked()) RecordTick();
      if (Form1->CheckBox4->isChecked()) ShowPreview(bitmap.Pixels);
      IncrementCounter(Form1->Label11);
    } catch (const std::exception&) {
      IncrementCounter(Form1->Label14);
      AddErrorLine(11001, picture);
    }
  }
  WorkBitmap = nullptr;
}

}  // namespace

std::string ThumbnailPath(const std::string& folder, const std::string& name) {
  return folder + OptionsForm->Edit1->text().toStdString() + "/" +
         OptionsForm->Edit5->text().toStdString() + name + ".jpg";
}

void GenerateThumbnails() {
  CollectPictures(false);
  StartRunStatistics();
  const int count = FileList->Count();
  StartRunCounters(count);
  int pos = 0;
  while (pos < count) {
    if (AbortRequested) break;
    const std::string folder = FolderOf((*FileList)[pos]);
    const std::string sub = OptionsForm->Edit1->text().toStdString();
    const std::int32_t n = CountOccurrences("/", folder);
    if (TextAfterNth("/", folder, n - 1) == sub + "/") {
      // A thumbnail folder: its files get no thumbnail of their own.
      Form1->Gauge1->StepBy(1);
      ++pos;
      continue;
    }
    platform::ForceDirectories(folder + sub + "/");
    while (true) {
      const std::string picture = (*FileList)[pos];
      const std::string thumbnail = ThumbnailPath(folder, NameOf(picture));
      if (!(platform::FileExists(thumbnail) && Form1->RadioButton1->isChecked())) {
        MakeThumbnail(picture, thumbnail);
      }
      ++pos;
      Form1->Gauge1->StepBy(1);
      SetCounter(Form1->Label8, pos);
      if (pos < count) {
        if (Form1->CheckBox3->isChecked()) UpdateStatistics();
        platform::ProcessMessages();
      }
      if (AbortRequested || pos >= count || FolderOf((*FileList)[pos]) != folder) break;
    }
  }
  EndRun();
}

// ---- HTML pages ----

namespace {

void Line(PageFile& page, const std::string& text) {
  if (page.file == nullptr) return;
  if (std::fputs(text.c_str(), page.file) < 0 || std::fputs("\r\n", page.file) < 0) {
    page.failed = true;
  }
}

void Put(PageFile& page, const std::string& text) {
  if (page.file != nullptr && std::fputs(text.c_str(), page.file) < 0) page.failed = true;
}

bool TableMode() { return OptionsForm->Table->isChecked(); }

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

std::string& FirstPage() {
  static std::string path;
  return path;
}

// The navigation line: the previous page, every page number (the current one
// in bold, not linked) and the next page, in the page's text colour.
void WriteNavigation(PageFile& page) {
  const std::string colour =
      " STYLE=\"color:" + ColorToHtml(static_cast<std::int32_t>(OptionsForm->ColorDialog2.Color)) +
      "\"";
  auto link = [&](std::size_t i, const std::string& text) {
    return "<A HREF=\"" + LinkText(page.run[i]) + "\"" + colour + ">" + text + "</A>";
  };
  std::string line = "<P ALIGN=\"CENTER\">";
  if (page.index > 0) line += link(page.index - 1, Text(11060)) + " | ";
  line += Text(11062);
  for (std::size_t i = 0; i < page.run.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    line += " " + (i == page.index ? "<B>" + number + "</B>" : link(i, number));
  }
  if (page.index + 1 < page.run.size()) line += " | " + link(page.index + 1, Text(11061));
  Line(page, line + "</P>");
}

void MemoText(const QPlainTextEdit* memo, PageFile& page) {
  for (const auto& l : MemoLines(memo)) Line(page, l);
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
    if (c < 0x20 || c > 0x7E || c == '"' || c == '#' || c == '%' || c == '?' || c == '<' || c == '>' ||
        c == ':' || c == '\\' || (c == ' ' && (i < first || i > last))) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == '&') {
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

std::string TableAlignment() {
  switch (OptionsForm->AlignComboBox->currentIndex()) {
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
  if (TableMode()) Line(page, "<TR ALIGN=" + TableAlignment() + ">");
}

void WriteRowEnd(PageFile& page) {
  if (TableMode()) Line(page, "</TR>");
}

void WritePageHeader(PageFile& page) {
  TOptionsForm* o = OptionsForm;
  page.temp = page.path + ".XXXXXX";
  const int fd = mkstemp(page.temp.data());
  page.file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (fd >= 0 && page.file == nullptr) close(fd);
  if (fd < 0) page.temp.clear();
  page.failed = page.file == nullptr;
  Line(page, "<!-- This page was created whith Galvora Version " + AboutForm->VersionHint() + " -->");
  Line(page, "<HTML>");
  Line(page, "<HEAD>");
  if (page.utf8) Line(page, "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">");
  Line(page, "<TITLE>" + o->HTMLEdit1->text().toStdString() + "</TITLE>");
  Line(page, "<META NAME=\"GENERATOR\" CONTENT=\"Galvora\">");
  const std::pair<const char*, QLineEdit*> metas[] = {
      {"KEYWORDS", o->MetaContent1}, {"DESCRIPTION", o->MetaContent2}, {"CATEGORY", o->MetaContent3},
      {"AUTHOR", o->MetaContent4}, {"COPYRIGHT", o->MetaContent5}};
  for (const auto& [name, edit] : metas) {
    const std::string content = edit->text().toStdString();
    if (!content.empty()) {
      Line(page, std::string("<META NAME=\"") + name + "\" CONTENT=\"" + content + "\">");
    }
  }
  Line(page, "</HEAD>");
  Line(page, "<BODY BGCOLOR=\"" + ColorToHtml(static_cast<std::int32_t>(o->ColorDialog1.Color)) +
                 "\" TEXT=\"" + ColorToHtml(static_cast<std::int32_t>(o->ColorDialog2.Color)) + "\">");
  if (o->CheckBox10->isChecked()) MemoText(o->HTMLMemo1, page);
  if (TableMode()) {
    Line(page, "<DIV ALIGN=\"" + TableAlignment() + "\">");
    Line(page, "<TABLE BORDER=" + std::to_string(o->LargColoSpinEdit->Value()) + ">");
    WriteRowStart(page);
  }
}

void WritePageFooter(PageFile& page) {
  TOptionsForm* o = OptionsForm;
  if (TableMode()) {
    Line(page, "</TR>");
    Line(page, "</TABLE>");
    Line(page, "</DIV>");
  }
  if (page.run.size() > 1) WriteNavigation(page);
  if (o->CheckBox11->isChecked()) MemoText(o->HTMLMemo2, page);
  Line(page, "</BODY>");
  Line(page, "</HTML>");
}

void WritePictureCell(PageFile& page, const std::string& name, const std::string& width,
                      const std::string& height, const std::string& fullPath) {
  TOptionsForm* o = OptionsForm;
  const std::string anchor =
      "<A HREF=\"" + LinkText(name) + "\"><IMG SRC=\"" + LinkText(o->Edit1->text().toStdString()) +
      "/" + LinkText(o->Edit5->text().toStdString() + name + ".jpg") + "\" WIDTH=\"" + width +
      "\" HEIGHT=\"" + height + "\" BORDER=\"" + std::to_string(o->HTMLSpinEdit3->Value()) +
      "\" ALT=\"" + AttributeText(name) + "\"></A>";
  if (!TableMode()) {
    Put(page, anchor);
    return;
  }
  std::string cell = "  <TD>";
  if (o->Taille->isChecked()) cell += "<P ALIGN=\"CENTER\">";
  cell += anchor;
  if (o->Taille->isChecked()) cell += "<BR>" + std::to_string(FileSizeOf(fullPath) / 1024) + " Ko";
  cell += "</TD>";
  Line(page, cell);
}

const std::string& FirstPageOfLastRun() { return FirstPage(); }

bool ClosePage(PageFile& page) {
  if (page.file != nullptr) {
    if (std::fclose(page.file) != 0) page.failed = true;
    page.file = nullptr;
  }
  if (!page.temp.empty()) {
    if (!page.failed) {
      // mkstemp makes the file private; a page is as readable as any other file.
      const mode_t mask = umask(0);
      umask(mask);
      chmod(page.temp.c_str(), 0666 & ~mask);
      if (std::rename(page.temp.c_str(), page.path.c_str()) != 0) page.failed = true;
    }
    if (page.failed) std::remove(page.temp.c_str());
    page.temp.clear();
  }
  return !page.failed;
}

namespace {

// Closes the page and counts it as written, or as an error when it failed.
void FinishPage(PageFile& page) {
  if (ClosePage(page)) {
    if (FirstPage().empty()) FirstPage() = page.path;
    IncrementCounter(Form1->Label11);
  } else {
    IncrementCounter(Form1->Label14);
    AddErrorLine(11001, page.path);
  }
}

// The picture names on each page of the folder run that starts at `pos`: the
// entries the run will give a cell, split as the run breaks its pages.
std::vector<std::vector<std::string>> PlanFolderPages(int pos) {
  TOptionsForm* o = OptionsForm;
  const int perPage = o->HTMLSpinEdit1->Value();
  const std::string folder = FolderOf((*FileList)[pos]);
  std::vector<std::vector<std::string>> pages(1);
  for (; pos < FileList->Count() && FolderOf((*FileList)[pos]) == folder; ++pos) {
    const std::string name = NameOf((*FileList)[pos]);
    const std::string thumbnail = ThumbnailPath(folder, name);
    int w = 0, h = 0;
    if (!platform::FileExists(thumbnail) || !formats::ReadJpegSize(thumbnail, w, h) ||
        w > o->SpinEdit2->MaxValue()) {
      continue;
    }
    pages.back().push_back(name);
    if (perPage > 0 && static_cast<int>(pages.back().size()) >= perPage) pages.emplace_back();
  }
  return pages;
}

// Whether the page's texts hold anything beyond ASCII.
bool PageNeedsUtf8(const PageFile& page, const std::vector<std::string>& names) {
  TOptionsForm* o = OptionsForm;
  std::vector<std::string> texts = names;
  for (QLineEdit* e : {o->HTMLEdit1, o->MetaContent1, o->MetaContent2, o->MetaContent3,
                       o->MetaContent4, o->MetaContent5}) {
    texts.push_back(e->text().toStdString());
  }
  if (o->CheckBox10->isChecked()) texts.push_back(o->HTMLMemo1->toPlainText().toStdString());
  if (o->CheckBox11->isChecked()) texts.push_back(o->HTMLMemo2->toPlainText().toStdString());
  if (page.run.size() > 1) {
    for (int key : {11060, 11061, 11062}) texts.push_back(Text(key));
  }
  return !std::all_of(texts.begin(), texts.end(), IsAscii);
}

void OpenPage(PageFile& page, const std::string& pageFolder, int& number,
              const std::vector<std::vector<std::string>>& plan, std::size_t index) {
  page = PageFile{};
  const std::string stem = OptionsForm->HTMLEdit2->text().toStdString();
  page.path = pageFolder + stem + std::to_string(number) + ".htm";
  if (plan.size() > 1 && index < plan.size()) {
    const int first = number - static_cast<int>(index);
    for (std::size_t i = 0; i < plan.size(); ++i) {
      page.run.push_back(stem + std::to_string(first + static_cast<int>(i)) + ".htm");
    }
    page.index = index;
  }
  page.utf8 = PageNeedsUtf8(page, index < plan.size() ? plan[index] : std::vector<std::string>());
  AddActionLine(11014, page.path);
  ++number;
  WritePageHeader(page);
}

}  // namespace

void GenerateHtmlPages() {
  CollectPictures(true);
  FirstPage().clear();
  const int count = FileList->Count();
  StartRunCounters(count);
  TOptionsForm* o = OptionsForm;
  int pos = 0;
  std::string pageFolder = count > 0 ? FolderOf((*FileList)[0]) : std::string();
  while (pos < count) {
    const std::string folder = FolderOf((*FileList)[pos]);
    int number = o->HTMLSpinEdit2->Value();
    int cells = 0;
    int column = 1;
    if (AbortRequested) break;
    const auto plan = PlanFolderPages(pos);
    std::size_t pageIndex = 0;
    PageFile page;
    OpenPage(page, pageFolder, number, plan, pageIndex++);
    bool stopped = false;
    while (true) {
      platform::ProcessMessages();
      const std::string picture = (*FileList)[pos];
      const std::string name = NameOf(picture);
      const std::string thumbnail = ThumbnailPath(folder, name);
      if (platform::FileExists(thumbnail)) {
        int w = 0, h = 0;
        if (!formats::ReadJpegSize(thumbnail, w, h)) {
          IncrementCounter(Form1->Label14);
          AddErrorLine(11001, thumbnail);
        } else if (w <= o->SpinEdit2->MaxValue()) {
          WritePictureCell(page, name, std::to_string(w), std::to_string(h), picture);
          ++cells;
          if (TableMode()) {
            if (column < o->NBcoloSpinEdit->Value()) {
              ++column;
            } else {
              WriteRowEnd(page);
              WriteRowStart(page);
              column = 1;
            }
          }
        }
        const int perPage = o->HTMLSpinEdit1->Value();
        if (perPage > 0 && cells >= perPage) {
          cells = 0;
          column = 1;
          WritePageFooter(page);
          FinishPage(page);
          if (AbortRequested) {
            stopped = true;
            break;
          }
          OpenPage(page, pageFolder, number, plan, pageIndex++);
        }
      }
      ++pos;
      Form1->Gauge1->StepBy(1);
      SetCounter(Form1->Label8, pos);
      if (pos >= count || FolderOf((*FileList)[pos]) != folder) break;
    }
    if (stopped) break;
    WritePageFooter(page);
    FinishPage(page);
    if (pos < count) pageFolder = FolderOf((*FileList)[pos]);
    platform::ProcessMessages();
  }
  EndRun();
}
