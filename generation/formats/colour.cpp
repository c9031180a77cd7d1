// Colour management through Little CMS: transforms to sRGB built once per
// profile and shared between the workers of a run.
#include "generation/formats/colour.h"

#include <lcms2.h>

#include <QCryptographicHash>
#include <list>
#include <mutex>
#include <string>

namespace formats {
namespace {

// The colour space signature of an ICC header, or 0 when `icc` is too short
// to be a profile.
std::uint32_t ColourSpace(std::span<const std::uint8_t> icc) {
  if (icc.size() < 128) return 0;
  return static_cast<std::uint32_t>(icc[16]) << 24 | static_cast<std::uint32_t>(icc[17]) << 16 |
         static_cast<std::uint32_t>(icc[18]) << 8 | icc[19];
}

cmsUInt32Number InputFormat(SampleLayout layout) {
  switch (layout) {
    case SampleLayout::Rgb:
      return TYPE_RGB_8;
    case SampleLayout::GreyInRgb:
      return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(2);
    case SampleLayout::Cmyk:
      return TYPE_CMYK_8;
    case SampleLayout::CmykInverted:
      return TYPE_CMYK_8_REV;
  }
  return 0;
}

cmsColorSpaceSignature ExpectedSpace(SampleLayout layout) {
  switch (layout) {
    case SampleLayout::Rgb:
      return cmsSigRgbData;
    case SampleLayout::GreyInRgb:
      return cmsSigGrayData;
    default:
      return cmsSigCmykData;
  }
}

std::shared_ptr<const ColourTransform> Build(std::span<const std::uint8_t> icc,
                                             SampleLayout layout) {
  cmsHPROFILE in = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  if (in == nullptr) return nullptr;
  cmsHTRANSFORM t = nullptr;
  if (cmsGetColorSpace(in) == ExpectedSpace(layout)) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (srgb != nullptr) {
      // Without the one-pixel cache a transform keeps no state between calls,
      // so workers may share it.
      t = cmsCreateTransform(in, InputFormat(layout), srgb, TYPE_RGB_8, INTENT_PERCEPTUAL,
                             cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
      cmsCloseProfile(srgb);
    }
  }
  cmsCloseProfile(in);
  if (t == nullptr) return nullptr;
  return std::make_shared<const ColourTransform>(t);
}

}  // namespace

ColourTransform::~ColourTransform() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(handle_)); }

void ColourTransform::Apply(const std::uint8_t* in, std::uint8_t* out, int count) const {
  if (count > 0)
    cmsDoTransform(static_cast<cmsHTRANSFORM>(handle_), in, out,
                   static_cast<cmsUInt32Number>(count));
}

std::shared_ptr<const ColourTransform> TransformToSrgb(std::span<const std::uint8_t> icc,
                                                       SampleLayout layout) {
  // Pictures of one camera or one export share their profile: the key is the
  // layout and a digest of the profile, so the cache holds no profile. Each
  // entry counts the size of its profile, which bounds what Little CMS built
  // from it; the least recently used go first. Profiles that do not open are
  // kept too (as null), so a folder of them is not parsed again for every
  // picture.
  struct Entry {
    QByteArray key;
    std::size_t bytes;
    std::shared_ptr<const ColourTransform> transform;
  };
  static std::mutex mutex;
  static std::list<Entry> cache;  // most recently used first
  static std::size_t cached = 0;
  constexpr std::size_t kMaxBytes = std::size_t{32} << 20;
  constexpr std::size_t kEntryBytes = 64 << 10;  // a transform's own tables
  if (icc.empty()) return nullptr;
  QByteArray key = QCryptographicHash::hash(
      QByteArrayView(reinterpret_cast<const char*>(icc.data()), static_cast<qsizetype>(icc.size())),
      QCryptographicHash::Sha256);
  key.append(static_cast<char>(layout));
  const std::lock_guard<std::mutex> lock(mutex);
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->key == key) {
      cache.splice(cache.begin(), cache, it);
      return it->transform;
    }
  }
  auto made = Build(icc, layout);
  const std::size_t bytes = icc.size() + kEntryBytes;
  // Transforms in use elsewhere live on through their shared pointers.
  while (!cache.empty() && cached + bytes > kMaxBytes) {
    cached -= cache.back().bytes;
    cache.pop_back();
  }
  if (bytes <= kMaxBytes) {
    cache.push_front({std::move(key), bytes, made});
    cached += bytes;
  }
  return made;
}

void AttachProfile(Image& img, std::span<const std::uint8_t> icc, bool grey) {
  if (ColourSpace(icc) != (grey ? cmsSigGrayData : cmsSigRgbData)) return;
  img.iccProfile = std::make_shared<const std::vector<std::uint8_t>>(icc.begin(), icc.end());
}

void ConvertToSrgb(Image& img) {
  if (!img.iccProfile) return;
  const std::vector<std::uint8_t>& icc = *img.iccProfile;
  const SampleLayout layout =
      ColourSpace(icc) == cmsSigGrayData ? SampleLayout::GreyInRgb : SampleLayout::Rgb;
  const auto transform = img.channels == 3 ? TransformToSrgb(icc, layout) : nullptr;
  img.iccProfile.reset();
  if (!transform) return;
  for (int y = 0; y < img.height; ++y) transform->Apply(img.Row(y), img.Row(y), img.width);
}

std::vector<std::uint8_t> RgbProfile(const double primaries[6], const double white[2],
                                     Transfer transfer) {
  // Parametric curve type 4: Y = (aX + b)^g above d, cX below.
  cmsFloat64Number params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  switch (transfer) {
    case Transfer::Srgb:
      break;
    case Transfer::Bt709:
      params[0] = 1 / 0.45;
      params[1] = 1 / 1.099;
      params[2] = 0.099 / 1.099;
      params[3] = 1 / 4.5;
      params[4] = 0.081;
      break;
    case Transfer::Gamma22:
    case Transfer::Gamma28:
    case Transfer::Linear:
      params[0] = transfer == Transfer::Gamma22 ? 2.2 : transfer == Transfer::Gamma28 ? 2.8 : 1.0;
      params[1] = 1;
      params[2] = 0;
      params[3] = 0;
      params[4] = 0;
      break;
  }
  std::vector<std::uint8_t> out;
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
  if (curve == nullptr) return out;
  const cmsCIExyY wp{white[0], white[1], 1.0};
  const cmsCIExyYTRIPLE prim{{primaries[0], primaries[1], 1.0},
                             {primaries[2], primaries[3], 1.0},
                             {primaries[4], primaries[5], 1.0}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfile(&wp, &prim, curves);
  cmsFreeToneCurve(curve);
  if (p == nullptr) return out;
  cmsUInt32Number size = 0;
  if (cmsSaveProfileToMem(p, nullptr, &size) && size > 0) {
    out.resize(size);
    if (!cmsSaveProfileToMem(p, out.data(), &size)) out.clear();
  }
  cmsCloseProfile(p);
  return out;
}

}  // namespace formats
