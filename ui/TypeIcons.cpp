/*
 * Hands out file-type icons by index from one process-wide cache keyed by extension, so each
 * extension's icon is fetched once. The TSystemImageList wrapper holds no data of its own: Icon
 * reads the shared cache, which outlives the wrapper. InitSystemImageList creates that wrapper and
 * FreeSystemImageList deletes it, counting each free.
 */
#include "ui/TypeIcons.h"

#include <map>
#include <vector>

#include "platform/widgets.h"

TSystemImageList* SystemSmallImages = nullptr;
int SystemImageListFrees = 0;

namespace {
// The shared list itself outlives every wrapper, as the shell's does.
struct SharedIcons {
  std::vector<QIcon> icons;
  std::map<std::string, int> byExtension;
};
SharedIcons& Shared() {
  static SharedIcons shared;
  return shared;
}
}  // namespace

QIcon TSystemImageList::Icon(int index) const {
  const auto& icons = Shared().icons;
  // An index out of range, including -1, gives an empty icon.
  return index >= 0 && index < static_cast<int>(icons.size()) ? icons[index] : QIcon();
}

void InitSystemImageList() {
  if (SystemSmallImages == nullptr) SystemSmallImages = new TSystemImageList;
}

void FreeSystemImageList() {
  if (SystemSmallImages == nullptr) return;
  delete SystemSmallImages;
  SystemSmallImages = nullptr;
  ++SystemImageListFrees;
}

int SystemIconIndex(const std::string& name, int, int) {
  try {
    const std::size_t dot = name.rfind('.');
    // Takes the extension from the last dot, dot included: "a.tar.gz" gives ".gz", and names
    // without a dot all share the empty key. Keys are case-sensitive, so ".JPG" and ".jpg" are
    // cached separately.
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    auto& shared = Shared();
    auto it = shared.byExtension.find(ext);
    if (it != shared.byExtension.end()) return it->second;
    shared.icons.push_back(platform::FileTypeIcon(ext));
    const int index = static_cast<int>(shared.icons.size()) - 1;
    shared.byExtension[ext] = index;
    return index;
  } catch (...) {
    return -1;
  }
}
