// The two runs: thumbnails and HTML pages.
#pragma once

#include <string>
#include <vector>

#include "generation/Engine.h"

struct DryRun;

// The runs: each collects the pictures, works through them in list order and
// ends idle. The thumbnail run makes the thumbnails on a pool of workers; what
// it shows and writes is what a one-worker run gives, in the same order.
// Each run removes what it made that no picture needs any more. Given a
// `dryRun`, a run lists what it would do and writes nothing.
void GenerateThumbnails(RunSettings& settings, RunReporter& reporter, DryRun* dryRun = nullptr);
void GenerateHtmlPages(RunSettings& settings, RunReporter& reporter, DryRun* dryRun = nullptr);

// The thumbnail of the picture in `folder` (ending with "/") named `name`.
std::string ThumbnailPath(RunSettings& settings, const std::string& folder,
                          const std::string& name);

// Every name the files made for the picture `name` may have in its thumbnail
// folder: a file there named otherwise belongs to no picture of the folder.
std::vector<std::string> MadeFileNames(RunSettings& settings, const std::string& name);

// The full path of the first page the last page run wrote; empty when none.
const std::string& FirstPageOfLastRun();
