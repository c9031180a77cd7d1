// The Options window's two lists: the picture types and the folders to collect.
#pragma once

#include <QListWidget>
#include <string>

#include "platform/widgets.h"

// Adds one row per supported type to the picture-type list.
void FillTypeList(platform::TExtListView* list);
// Adds a folder to the list unless a listed folder holds it; listed folders
// inside it are removed.
void AddPathToList(const std::string& folder, QListWidget* list);
