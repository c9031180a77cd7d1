// The reason a reader gives for a file it cannot read, as an English-speaking
// user reads it: what the tables of damaged fixtures expect of each file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "generation/formats/formats.h"

// The reason `read` gives for `bytes` (a file named `path`); "(read)" when it
// reads the picture, "" when it fails without saying why.
inline std::string FailureReason(formats::ReadFn read, std::span<const std::uint8_t> bytes,
                                 const std::string& path = "picture") {
  formats::Reason reason;
  formats::Source src;
  src.path = path;
  src.data = bytes;
  src.reason = &reason;
  formats::Image img;
  if (read(src, img)) return "(read)";
  return formats::ReasonText(reason, [](int) { return std::string(); });
}
