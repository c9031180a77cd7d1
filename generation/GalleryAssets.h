// The style sheet and script written beside every gallery page (the sources
// are gallery/galvora.css and gallery/galvora.js, built in).
#pragma once

#include <string>

inline constexpr const char* kGalleryStyleName = "galvora.css";
inline constexpr const char* kGalleryScriptName = "galvora.js";

const std::string& GalleryStyleSheet();
const std::string& GalleryScript();
