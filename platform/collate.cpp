#include "platform/collate.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <numeric>
#include <string_view>

namespace platform {
namespace {
QCollator& Collator() {
  static QCollator collator = [] {
    // Without a locale of its own, the user gets the ordering of English.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator c(locale);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(false);
    return c;
  }();
  return collator;
}
}  // namespace

int CompareTextLocale(const std::string& a, const std::string& b) {
  return Collator().compare(QString::fromStdString(a), QString::fromStdString(b));
}

void SortUniquePaths(std::vector<std::string>& paths) {
  // Each path splits after its last "/": folder (with the "/") and name.
  std::vector<std::size_t> split;
  std::vector<QCollatorSortKey> folderKeys, nameKeys;
  split.reserve(paths.size());
  folderKeys.reserve(paths.size());
  nameKeys.reserve(paths.size());
  for (const auto& p : paths) {
    const std::size_t slash = p.rfind('/');
    const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
    split.push_back(at);
    folderKeys.push_back(Collator().sortKey(QString::fromStdString(p.substr(0, at))));
    nameKeys.push_back(Collator().sortKey(QString::fromStdString(p.substr(at))));
  }
  auto part = [&](std::size_t i, bool folder) {
    const std::string_view p = paths[i];
    return folder ? p.substr(0, split[i]) : p.substr(split[i]);
  };
  std::vector<std::size_t> order(paths.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
    if (const int c = folderKeys[i].compare(folderKeys[j]); c != 0) return c < 0;
    if (const auto a = part(i, true), b = part(j, true); a != b) return a < b;
    if (const int c = nameKeys[i].compare(nameKeys[j]); c != 0) return c < 0;
    return part(i, false) < part(j, false);
  });
  std::vector<std::string> sorted;
  sorted.reserve(paths.size());
  for (std::size_t i : order) {
    if (!sorted.empty() && sorted.back() == paths[i]) continue;
    sorted.push_back(std::move(paths[i]));
  }
  paths = std::move(sorted);
}

}  // namespace platform
