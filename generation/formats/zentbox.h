// Stand-in for the external imaging control: given a source picture
// (FileName), assigning JPGSaveName writes that picture as a JPEG file at the
// target path before returning, or throws.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "generation/formats/image.h"
#include "generation/formats/reason.h"

namespace platform {

class TZentbox {
 public:
  // A new instance; throws std::runtime_error when the control is not available.
  static std::unique_ptr<TZentbox> Create();
  // Tests: makes Create() fail, as with a control that is not installed.
  static void SetInstalled(bool installed);

  void SetFileName(const std::string& path) { fileName_ = path; }
  const std::string& FileName() const { return fileName_; }
  // Converts FileName to a JPEG file at `path`; throws std::runtime_error on failure.
  void SetJPGSaveName(const std::string& path);
  // Decodes FileName straight into `out` (RGB), reduced for a thumbnail
  // `reduceToWidth` wide where the reader can: the thumbnail run's hand-over,
  // with no full-size JPEG in between. False when it cannot, with `reason`
  // (when given) saying why.
  bool ReadPicture(int reduceToWidth, bool keepRatio, formats::Image& out, int reduceToFit,
                   formats::Reason* reason) const;

  static constexpr int kQuality = 95;

 private:
  TZentbox() = default;
  std::string fileName_;
};

}  // namespace platform
