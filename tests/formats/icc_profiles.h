// ICC profiles made with Little CMS for the colour tests, so that no
// profile file is shipped.
#pragma once

#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace test_profiles {

using Bytes = std::vector<std::uint8_t>;

inline Bytes SaveProfile(cmsHPROFILE p) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  Bytes out(size);
  cmsSaveProfileToMem(p, out.data(), &size);
  cmsCloseProfile(p);
  return out;
}

// A matrix-and-curves RGB profile, gamma 0 meaning the sRGB curve;
// `tableSize` > 0 stores the curve as a
// table that large. A long `description` makes a profile too big for one
// JPEG segment.
inline Bytes RgbProfile(cmsCIExyY white, cmsCIExyYTRIPLE primaries, double gamma, int tableSize = 0,
                        const std::string& description = {}) {
  cmsToneCurve* curve = nullptr;
  if (gamma == 0) {
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
  } else if (tableSize > 0) {
    std::vector<cmsUInt16Number> table(static_cast<std::size_t>(tableSize));
    for (int i = 0; i < tableSize; ++i) {
      table[i] =
          static_cast<cmsUInt16Number>(std::lround(65535 * std::pow(i / (tableSize - 1.0), gamma)));
    }
    curve = cmsBuildTabulatedToneCurve16(nullptr, tableSize, table.data());
  } else {
    curve = cmsBuildGamma(nullptr, gamma);
  }
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  if (!description.empty()) {
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description.c_str());
    cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
  }
  return SaveProfile(p);
}

inline const cmsCIExyY kD65{0.3127, 0.3290, 1}, kD50{0.3457, 0.3585, 1};

// Adobe RGB (1998): D65, its primaries, gamma 563/256.
inline Bytes AdobeRgb() {
  return RgbProfile(kD65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, 563.0 / 256);
}

// Display P3: D65, the DCI-P3 primaries, the sRGB curve.
inline Bytes DisplayP3() {
  return RgbProfile(kD65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, 0);
}

inline Bytes GreyGamma(double gamma) {
  cmsToneCurve* g = cmsBuildGamma(nullptr, gamma);
  Bytes out = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), g));
  cmsFreeToneCurve(g);
  return out;
}

}  // namespace test_profiles
