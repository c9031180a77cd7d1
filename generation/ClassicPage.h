// The classic page: numbered HTML pages of thumbnails in the layout of the
// Options window, written whole or not at all.
#pragma once

#include <string>
#include <vector>

#include "generation/Engine.h"
#include "generation/Rerun.h"
#include "platform/folder.h"

// A page file: assigned to its folder (held open), its path in that folder
// and the settings it is written with. Its text is made in memory between
// WritePageHeader and ClosePage, which writes it when it differs from the
// file on disk.
struct PageFile {
  const platform::Folder* folder = nullptr;
  std::string path;
  RunSettings* settings = nullptr;
  std::string text;
  bool utf8 = false;   // the page holds non-ASCII text: its head declares UTF-8
  int writeError = 0;  // why it could not be written (platform::NewFile::Error)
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
// Puts the page in place unless the file there holds the same bytes already
// (see WriteFileIfChanged; a failure leaves an older page whole).
FileWrite ClosePage(PageFile& page, bool dryRun);
// A file name as it may stand in a link attribute: bytes outside printable
// ASCII, the characters " # % ? < > : \ and leading or trailing spaces are
// percent-encoded, & becomes &amp;. With ":" encoded, no name reads as a
// scheme ("javascript:", "http:"); inner spaces stay.
std::string LinkText(const std::string& name);
// A file name as it may stand in an attribute: & " < > become entities.
std::string AttributeText(const std::string& name);
