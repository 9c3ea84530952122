#pragma once

#include "formats/TableExport.h"

class AppContext;
class QWidget;

// 打印本页: opens the free print window modally over parent and returns at once, for the list as it shows (its visible
// column titles in order and its rows of cell texts). The caller has already passed the identity check for m8.
void openFreePrint(AppContext& ctx, QWidget* parent, ExportTable table);
