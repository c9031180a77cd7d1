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

// The thumbnail of the picture in `folder` (ending with "/") named `name`.
std::string ThumbnailPath(RunSettings& settings, const std::string& folder,
                          const std::string& name);

// The full path of the first page the last page run wrote; empty when none.
const std::string& FirstPageOfLastRun();
