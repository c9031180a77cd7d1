// The classic page: numbered HTML pages of thumbnails in the layout of the
// Options window, written whole or not at all.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "generation/Engine.h"
#include "platform/folder.h"

// A page file: assigned to its folder (held open), its path in that folder
// and the settings it is written with, open between WritePageHeader and
// ClosePage. A page is written to a temporary file beside it and renamed over
// `path` when closed whole, so a failed write leaves the old page as it was.
struct PageFile {
  const platform::Folder* folder = nullptr;
  std::string path;
  RunSettings* settings = nullptr;
  platform::NewFile out;
  std::FILE* file = nullptr;  // out's stream while it is open
  bool failed = false;        // the file could not be created or a write failed
  int writeError = 0;         // why, as platform::NewFile::Error gives it
  bool utf8 = false;          // the page holds non-ASCII text: its head declares UTF-8
  // The file names of every page of the folder run, when there are several:
  // the footer links them; `index` is this page's place among them.
  std::vector<std::string> run;
  std::size_t index = 0;
};

void WritePageHeader(PageFile& page);
void WritePageFooter(PageFile& page);
void WritePictureCell(PageFile& page, const std::string& name, const std::string& width,
                      const std::string& height, const std::string& fullPath);
void WriteRowStart(PageFile& page);
void WriteRowEnd(PageFile& page);
std::string TableAlignment(RunSettings& settings);
// Closes the page and puts it in place; false when it could not be written
// completely (then nothing of it is left and an older page stays).
bool ClosePage(PageFile& page);
// A file name as it may stand in a link attribute: bytes outside printable
// ASCII, the characters " # % ? < > : \ and leading or trailing spaces are
// percent-encoded, & becomes &amp;. With ":" encoded, no name reads as a
// scheme ("javascript:", "http:"); inner spaces stay.
std::string LinkText(const std::string& name);
// A file name as it may stand in an attribute: & " < > become entities.
std::string AttributeText(const std::string& name);
