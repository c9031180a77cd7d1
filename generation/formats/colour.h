// Colour management: pictures whose samples an embedded ICC profile
// describes are brought to sRGB, the colour space of every thumbnail.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "generation/formats/image.h"

namespace formats {

// How the samples handed to a transform are laid out.
enum class SampleLayout {
  Rgb,           // R, G, B
  GreyInRgb,     // three equal samples per pixel, the first one read
  Cmyk,          // C, M, Y, K, 0 = no ink
  CmykInverted,  // C, M, Y, K, 255 = no ink (Adobe's CMYK JPEGs)
};

// A conversion from one embedded profile to sRGB, perceptual intent with
// black-point compensation. Safe to apply from several threads at once.
class ColourTransform {
 public:
  explicit ColourTransform(void* handle) : handle_(handle) {}
  ~ColourTransform();
  ColourTransform(const ColourTransform&) = delete;
  ColourTransform& operator=(const ColourTransform&) = delete;

  // Converts `count` pixels of the transform's layout from `in` to RGB `out`;
  // `in` and `out` may be the same buffer for the three-sample layouts.
  void Apply(const std::uint8_t* in, std::uint8_t* out, int count) const;

 private:
  void* handle_;
};

// The transform from `icc` to sRGB for samples laid out as `layout`, built
// once per distinct profile and shared by every worker; null when Little CMS
// cannot open the profile or it describes another colour space.
std::shared_ptr<const ColourTransform> TransformToSrgb(std::span<const std::uint8_t> icc,
                                                       SampleLayout layout);

// Gives `img` the profile `icc` when its colour space is the one the reader
// decoded: grey for grey pictures, RGB for colour ones. Other profiles, and
// empty ones, are ignored: the picture is then taken as sRGB.
void AttachProfile(Image& img, std::span<const std::uint8_t> icc, bool grey);

// Converts the pixels of `img` from its profile to sRGB and drops the
// profile. Without a profile, or with one Little CMS cannot open, the pixels
// stay as they are (taken as sRGB). The cost is per pixel of `img`: call it
// on the reduced picture.
void ConvertToSrgb(Image& img);

// An RGB profile for the given primaries and white point (CIE xy) and a
// transfer curve, as HEIF and AVIF files describe colour without an ICC
// profile. Empty when Little CMS cannot build it.
enum class Transfer { Srgb, Bt709, Gamma22, Gamma28, Linear };
std::vector<std::uint8_t> RgbProfile(const double primaries[6], const double white[2],
                                     Transfer transfer);

}  // namespace formats
