// The two runs: thumbnails and HTML pages, and the page writers.
#pragma once

#include <cstdio>
#include <string>

#include "generation/Engine.h"

// The runs: each collects the pictures, works through them in list order and
// ends idle. The thumbnail run makes the thumbnails on a pool of workers; what
// it shows and writes is what a one-worker run gives, in the same order.
void GenerateThumbnails(RunSettings& settings, RunReporter& reporter);
void GenerateHtmlPages(RunSettings& settings, RunReporter& reporter);

// The thumbnail of the picture in `folder` (ending with "/") named `name`.
std::string ThumbnailPath(RunSettings& settings, const std::string& folder,
                          const std::string& name);

// A page file: assigned to its path and the settings it is written with,
// open between WritePageHeader and ClosePage.
struct PageFile {
  std::string path;
  RunSettings* settings = nullptr;
  std::FILE* file = nullptr;
  bool failed = false;  // the file could not be created or a write failed
};

void WritePageHeader(PageFile& page);
void WritePageFooter(PageFile& page);
void WritePictureCell(PageFile& page, const std::string& name, const std::string& width,
                      const std::string& height, const std::string& fullPath);
void WriteRowStart(PageFile& page);
void WriteRowEnd(PageFile& page);
std::string TableAlignment(RunSettings& settings);
// Closes the page; false when it could not be written completely.
bool ClosePage(PageFile& page);

// A file name as it may stand in a link: bytes outside printable ASCII and
// the characters " # % ? < > are percent-encoded; spaces and ampersands stay.
std::string LinkText(const std::string& name);
// A file name as it may stand in an attribute: " < > become entities.
std::string AttributeText(const std::string& name);
