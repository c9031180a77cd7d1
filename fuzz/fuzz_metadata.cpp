// Fuzz target for the metadata the gallery reads with Exiv2: the input is a
// whole picture file of any type Exiv2 recognises.
#include <cstdint>
#include <span>

#include "generation/formats/metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  formats::PictureInfo info;
  formats::ReadPictureInfo(std::span<const std::uint8_t>(data, size), info);
  return 0;
}
