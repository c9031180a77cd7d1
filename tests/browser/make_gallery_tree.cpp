// Makes the picture tree the browser tests publish: JPEGs with captions,
// dates and positions, a HEIC, a TIFF, a Photoshop file and an EPS, names
// with accents, spaces and "&", and albums two levels deep.
//   make_gallery_tree FOLDER FIXTURES
#include <tiffio.h>

#include <cstdio>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <string>

#include "generation/formats/jpeg.h"

namespace fs = std::filesystem;

namespace {

// A picture with something to see: a sky, a sun and a ground of the seed's colour.
formats::Image Scene(int w, int h, int seed) {
  formats::Image img;
  img.Allocate(w, h, 3);
  // The sun moves with the seed: for w = 1600 and seed 1, sunX = 1600·3/8 = 600. Its radius is h/7
  // and its centre is a quarter of the way down.
  const int sunX = w * (2 + seed % 5) / 8, sunY = h / 4, sunR = h / 7;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int dx = x - sunX, dy = y - sunY;
      if (dx * dx + dy * dy < sunR * sunR) {
        img.Set(x, y, 250, 210, 60);
      } else if (y < h * 3 / 5) {
        img.Set(x, y, static_cast<std::uint8_t>(60 + y * 80 / h),
                static_cast<std::uint8_t>(120 + y * 80 / h), 230);
      } else {
        img.Set(x, y, static_cast<std::uint8_t>(40 + seed * 37 % 120),
                static_cast<std::uint8_t>(110 + seed * 23 % 100),
                static_cast<std::uint8_t>(50 + (x * 7 + seed * 13) % 60));
      }
    }
  }
  return img;
}

bool Jpeg(const fs::path& path, int w, int h, int seed, const char* caption, const char* date,
          bool gps) {
  fs::create_directories(path.parent_path());
  // Written at quality 88, then returned as is when no metadata is asked for, without opening it
  // again.
  if (!formats::WriteJpegFile(Scene(w, h, seed), 88, path.string(), nullptr)) return false;
  if (caption == nullptr && date == nullptr && !gps) return true;
  auto image = Exiv2::ImageFactory::open(path.string());
  image->readMetadata();
  // A new Exif block holding only the tags asked for, which setExifData then puts in place of the
  // file's own.
  Exiv2::ExifData exif;
  if (caption != nullptr) exif["Exif.Image.ImageDescription"] = caption;
  if (date != nullptr) exif["Exif.Photo.DateTimeOriginal"] = date;
  // Both positions are degrees, minutes and seconds as rationals, with their hemisphere
  // references.
  if (gps) {
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "45/1 49/1 0/1";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "6/1 51/1 0/1";
  }
  image->setExifData(exif);
  image->writeMetadata();
  return true;
}

// An RGB TIFF, written by libtiff.
bool Tiff(const fs::path& path, int w, int h, int seed) {
  fs::create_directories(path.parent_path());
  const formats::Image img = Scene(w, h, seed);
  TIFF* tif = TIFFOpen(path.string().c_str(), "w");
  if (tif == nullptr) return false;
  // 8-bit RGB in one plane, deflate-compressed, 16 rows per strip, matching the three-byte pixels
  // that Scene makes.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  bool ok = true;
  // Rows are written in order and the loop stops at the first one libtiff refuses; TIFFClose runs
  // either way.
  for (int y = 0; y < h && ok; ++y) {
    ok = TIFFWriteScanline(tif, const_cast<std::uint8_t*>(img.Row(y)),
                           static_cast<std::uint32_t>(y)) == 1;
  }
  TIFFClose(tif);
  return ok;
}

}  // namespace

// Exits with 2 on a wrong argument count, 0 when every picture was made and 1 otherwise.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_gallery_tree FOLDER FIXTURES\n");
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path fixtures = argv[2];
  // `ok &=` keeps the run going after a failure, so every picture is still attempted.
  bool ok = true;
  ok &= Jpeg(root / "Lac d'Annecy.jpg", 1600, 1067, 1, "Le lac au matin", "2023:07:14 08:05:00",
             true);
  // The caption carries "&" and angle brackets, which a page must escape.
  ok &= Jpeg(root / "Pierre & Marie.jpg", 1200, 1600, 2, "Pierre & Marie <à la plage>",
             "2023:07:15 17:42:10", true);
  ok &= Jpeg(root / "coucher.jpg", 2000, 800, 3, nullptr, "2023:07:16 21:10:00", false);
  ok &= Jpeg(root / "Été" / "forêt.jpg", 1400, 1000, 4, "Dans la forêt", "2023:08:01 10:00:00",
             false);
  ok &= Jpeg(root / "Été" / "rivière.jpg", 900, 1200, 5, nullptr, nullptr, false);
  ok &= Jpeg(root / "Archives" / "2019" / "vieux port.jpg", 1024, 768, 6, "Le vieux port",
             "2019:05:02 12:00:00", true);
  ok &= Tiff(root / "Formats" / "affiche & co.tif", 1200, 900, 7);
  std::error_code ec;
  const std::pair<const char*, const char*> copies[] = {
      {"heif/quad.heic", "Formats/téléphone.heic"},
      {"tiff/cmyk.tif", "Formats/scan cmjn.tif"},
      {"psd/convert_rgb_rle.psd", "Formats/maquette.psd"},
      {"eps/fig2dev_box.eps", "Formats/schéma.eps"},
  };
  for (const auto& [from, to] : copies) {
    fs::create_directories((root / to).parent_path());
    // Errors land in ec instead of throwing, and overwrite_existing lets the tree be made again in
    // the same folder.
    fs::copy_file(fixtures / from, root / to, fs::copy_options::overwrite_existing, ec);
    ok &= !ec;
  }
  if (!ok) std::fprintf(stderr, "make_gallery_tree: could not make every picture\n");
  return ok ? 0 : 1;
}
