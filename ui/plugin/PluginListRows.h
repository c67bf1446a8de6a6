#pragma once
// What the plug-in outline and content lists share: the loading row at the end of a paged list and the list layout.
#include <memory>

#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"

// The row under the last item of a paged plug-in list: it reads "加载中..." while more items may come (the
// caller then asks for the next page), and stays empty once none do.
std::shared_ptr<platform::TableViewCell> pluginLoadingRow(platform::TableView& table, const char* identifier,
                                                          float height, bool hasMore);

// The layout of the plug-in outline lists: one light grey table without separators filling the screen.
// `table`, when given, receives the table.
platform::Layouts::Objects pluginOutlineListLayout(std::shared_ptr<platform::TableView>* table);
