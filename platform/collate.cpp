#include "platform/collate.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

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

namespace {
// The rank of each distinct text of `texts` in CompareTextLocale's order,
// texts equal under it ordered by their bytes. One sort key per distinct
// text: a folder's path is shared by all its files, and file names repeat
// from folder to folder (IMG_0001.JPG).
std::vector<std::size_t> Ranks(const std::vector<std::string_view>& texts) {
  std::unordered_map<std::string_view, std::size_t> index;
  std::vector<std::string_view> distinct;
  std::vector<std::size_t> of(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto [it, added] = index.try_emplace(texts[i], distinct.size());
    if (added) distinct.push_back(texts[i]);
    of[i] = it->second;
  }
  std::vector<QCollatorSortKey> keys;
  keys.reserve(distinct.size());
  for (const std::string_view t : distinct) {
    keys.push_back(
        Collator().sortKey(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()))));
  }
  std::vector<std::size_t> order(distinct.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
    if (const int c = keys[i].compare(keys[j]); c != 0) return c < 0;
    return distinct[i] < distinct[j];
  });
  std::vector<std::size_t> rank(distinct.size());
  for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
  for (std::size_t& o : of) o = rank[o];
  return of;
}
}  // namespace

void SortUniquePaths(std::vector<std::string>& paths) {
  // Each path splits after its last "/": folder (with the "/") and name.
  std::vector<std::string_view> folders, names;
  folders.reserve(paths.size());
  names.reserve(paths.size());
  for (const std::string& p : paths) {
    const std::size_t slash = p.rfind('/');
    const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
    folders.push_back(std::string_view(p).substr(0, at));
    names.push_back(std::string_view(p).substr(at));
  }
  const std::vector<std::size_t> folderRank = Ranks(folders);
  const std::vector<std::size_t> nameRank = Ranks(names);
  std::vector<std::size_t> order(paths.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
    if (folderRank[i] != folderRank[j]) return folderRank[i] < folderRank[j];
    return nameRank[i] < nameRank[j];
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
