/*
 * Fills the Options window's picture-type list from the supported-file table and keeps the folder
 * list free of nested entries.
 */
#include "settings/OptionsLists.h"

#include "generation/Pictures.h"
#include "ui/TypeIcons.h"

void FillTypeList(platform::TExtListView* list) {
  for (std::size_t i = 0; i < SupportedFiles.size(); ++i) {
    const TSupportedFile& f = SupportedFiles[i];
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, f.Extension);
    // The first four types and those from kModernTypesFirst on start ticked.
    item->setCheckState(0, i < 4 || i >= kModernTypesFirst ? Qt::Checked : Qt::Unchecked);
    const int icon = SystemIconIndex(f.Extension, 128, 1);
    if (SystemSmallImages != nullptr) item->setIcon(0, SystemSmallImages->Icon(icon));
    item->setText(1, f.Internal ? kInternalText : kExternalText);
    item->setText(2, f.Description);
  }
}

void AddPathToList(const std::string& folder, QListWidget* list) {
  std::string f = folder;
  // The trailing "/" keeps "/a/" from being found in "/ab/"; the root already ends with one.
  if (f != "/") f += "/";
  if (list->count() == 0) {
    list->addItem(QString::fromStdString(f));
    return;
  }
  bool covered = false;
  int i = 0;
  while (i < list->count() && !covered) {
    const std::string entry = list->item(i)->text().toStdString();
    if (entry == f || f.find(entry) != std::string::npos) {
      covered = true;
    } else if (entry.find(f) != std::string::npos) {
      // An entry holding the new folder is removed; i stays, because the next item moves into its
      // place.
      delete list->takeItem(i);
    } else {
      ++i;
    }
  }
  if (!covered) list->addItem(QString::fromStdString(f));
}
