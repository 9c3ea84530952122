#pragma once

class QTableView;

namespace ListColumns {

// The width a list column needs to show a timestamp ("yyyy-MM-dd HH:mm:ss") whole in the list's font and style,
// and at least designWidth.
int timestampWidth(const QTableView* view, int designWidth);

}  // namespace ListColumns
