/*
 * Implements the picture-conversion control on top of the format readers. Create checks a
 * process-wide installed flag, which SetInstalled can turn off. SetFileName must come first:
 * SetJPGSaveName and ReadPicture both pick a reader from the lower-cased extension of that name.
 * SetJPGSaveName decodes the flattened picture and writes it as a JPEG at kQuality, throwing
 * std::runtime_error on any failure. ReadPicture instead decodes straight into an image and
 * returns false.
 */
#include "generation/formats/zentbox.h"

#include <vector>

#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"

namespace platform {
namespace {
// A function-local static starts true on first use; SetInstalled writes through the returned
// reference.
bool& Installed() {
  static bool installed = true;
  return installed;
}

}  // namespace

std::unique_ptr<TZentbox> TZentbox::Create() {
  if (!Installed()) throw std::runtime_error("The imaging control is not installed");
  return std::unique_ptr<TZentbox>(new TZentbox());
}

void TZentbox::SetInstalled(bool installed) { Installed() = installed; }

void TZentbox::SetJPGSaveName(const std::string& path) {
  // The reader is chosen by extension alone, so an unknown extension throws before the file is
  // read.
  const formats::Format* format =
      formats::FindFormat(formats::LowerExtension(fileName_), formats::Kind::External);
  if (format == nullptr) throw std::runtime_error("Unsupported picture type: " + fileName_);
  std::vector<std::uint8_t> bytes;
  if (!formats::LoadFileBytes(fileName_, bytes))
    throw std::runtime_error("Cannot read " + fileName_);
  formats::Source src;
  src.path = fileName_;
  src.data = bytes;
  formats::Image image;
  if (!formats::ReadFlattened(*format, src, image)) {
    throw std::runtime_error("Cannot convert " + fileName_);
  }
  std::string error;
  if (!formats::WriteJpegFile(image, kQuality, path, &error)) throw std::runtime_error(error);
}

bool TZentbox::ReadPicture(int reduceToWidth, bool keepRatio, formats::Image& out, int reduceToFit,
                           formats::Reason* reason) const {
  const formats::Format* format =
      formats::FindFormat(formats::LowerExtension(fileName_), formats::Kind::External);
  if (format == nullptr) {
    // Only the reason's key is filled in; its second part is left empty.
    if (reason != nullptr) *reason = {formats::why::kNoReader.key, {}};
    return false;
  }
  return formats::ReadFlattenedFile(*format, fileName_, reduceToWidth, keepRatio, out, reduceToFit,
                                    reason);
}

}  // namespace platform
