// The two runs: thumbnails and HTML pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "generation/Engine.h"
#include "generation/formats/image.h"
#include "platform/folder.h"

struct DryRun;

// The runs: each collects the pictures, works through them in list order and
// ends idle. The thumbnail run makes the thumbnails on a pool of workers; what
// it shows and writes is what a one-worker run gives, in the same order.
// Each run removes what it made that no picture needs any more. Given a
// `dryRun`, a run lists what it would do and writes nothing. Each returns
// what it did.
RunResult GenerateThumbnails(RunSettings& settings, RunReporter& reporter,
                             DryRun* dryRun = nullptr);
RunResult GenerateHtmlPages(RunSettings& settings, RunReporter& reporter, DryRun* dryRun = nullptr);

// The file name of the thumbnail of the picture named `name`: the prefix, the
// name and `ending`. A name that would pass the system's limit of 255 bytes
// keeps its first bytes (whole characters) and ends with "~", 16 hex digits
// of a hash of the prefix and name, and `ending`: always the same for one
// name. Every file made for a picture is named so (its preview: with its own
// ending).
std::string ThumbnailName(const std::string& prefix, const std::string& name,
                          std::string_view ending = ".jpg");
// The thumbnail of the picture in `folder` (ending with "/") named `name`.
std::string ThumbnailPath(RunSettings& settings, const std::string& folder,
                          const std::string& name);

// Every name the files made for the picture `name` may have in its thumbnail
// folder: a file there named otherwise belongs to no picture of the folder.
std::vector<std::string> MadeFileNames(RunSettings& settings, const std::string& name);

// A file of a run that could not be written: why, as platform::NewFile::Error
// gives it.
struct WriteFailure {
  int error = 0;
};
// Writes `image` as the JPEG file `name` of the open folder `folder`, whole
// or not at all, with the comment `record`. Throws WriteFailure when the file
// cannot be written, std::runtime_error when the picture cannot be encoded.
void WriteJpegIn(const platform::Folder& folder, const std::string& name,
                 const formats::Image& image, int quality, const std::string& record);
