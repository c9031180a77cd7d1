// The two runs: thumbnails and HTML pages.
#pragma once

#include <string>
#include <vector>

#include "generation/Engine.h"

// The runs: each collects the pictures, works through them in list order and
// ends idle. The thumbnail run makes the thumbnails on a pool of workers; what
// it shows and writes is what a one-worker run gives, in the same order.
void GenerateThumbnails(RunSettings& settings, RunReporter& reporter);
void GenerateHtmlPages(RunSettings& settings, RunReporter& reporter);

// The file name of the thumbnail of the picture named `name`: the prefix, the
// name and ".jpg". A name that would pass the system's limit of 255 bytes
// keeps its first bytes (whole characters) and ends with "~", 16 hex digits
// of a hash of the whole name, and ".jpg": always the same for one name.
std::string ThumbnailName(const std::string& prefix, const std::string& name);
// The thumbnail of the picture in `folder` (ending with "/") named `name`.
std::string ThumbnailPath(RunSettings& settings, const std::string& folder,
                          const std::string& name);

// The full path of the first page the last page run wrote; empty when none.
const std::string& FirstPageOfLastRun();
