#include "settings/Settings.h"

#include <algorithm>
#include <string_view>

#include "generation/Pictures.h"
#include "platform/userfolders.h"

namespace {

// A new installation ticks the types today's folders hold: the four JPEG
// types, PNG, GIF, TIFF and BMP, and the modern ones.
std::set<std::string> DefaultPictureTypes() {
  std::set<std::string> types = {".png", ".gif", ".tif", ".tiff", ".bmp"};
  for (std::size_t i = 0; i < SupportedFiles.size(); ++i) {
    if (i < 4 || i >= kModernTypesFirst) types.insert(SupportedFiles[i].Extension);
  }
  return types;
}

std::vector<std::string> LinesIf(bool on, const std::vector<std::string>& lines) {
  return on ? lines : std::vector<std::string>();
}

// The folder as a list entry: its names joined by single "/", "." names
// dropped, with one trailing "/".
std::string WithSlash(const std::string& folder) {
  std::string entry;
  std::size_t start = 0;
  while (start <= folder.size()) {
    std::size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    const std::string_view name(folder.data() + start, end - start);
    if (!name.empty() && name != ".") {
      entry += '/';
      entry += name;
    }
    start = end + 1;
  }
  entry += '/';
  return entry;
}

// True when `inner` is `outer` or lies inside it (both ending with "/").
bool Holds(const std::string& outer, const std::string& inner) {
  return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0;
}

}  // namespace

Settings::Settings() : pictureTypes(DefaultPictureTypes()) {}

std::vector<std::string> Settings::PictureFolders() const {
  if (multipleFolders && !folders.empty()) return folders;
  return {folder};
}

std::vector<std::string> Settings::PictureMasks() const {
  std::vector<std::string> masks;
  for (const TSupportedFile& f : SupportedFiles) {
    if (pictureTypes.count(f.Extension) != 0) masks.push_back(std::string("*") + f.Extension);
  }
  return masks;
}

std::vector<std::string> Settings::HeaderLines() const { return LinesIf(headerOn, headerLines); }
std::vector<std::string> Settings::FooterLines() const { return LinesIf(footerOn, footerLines); }

Settings DefaultSettings() {
  Settings s;
  s.folder = platform::PicturesFolder();
  return s;
}

bool IsPlainName(const std::string& name, bool mayBeEmpty) {
  if (name.empty()) return mayBeEmpty;
  return name.find('/') == std::string::npos && name != "." && name != "..";
}

bool AddPathToList(const std::string& folder, std::vector<std::string>& list) {
  const std::string added = WithSlash(folder);
  for (const std::string& entry : list) {
    if (Holds(WithSlash(entry), added)) return false;
  }
  std::erase_if(list, [&](const std::string& entry) { return Holds(added, WithSlash(entry)); });
  list.push_back(added);
  return true;
}
