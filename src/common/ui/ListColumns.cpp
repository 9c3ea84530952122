#include "common/ui/ListColumns.h"

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

namespace ListColumns {

int timestampWidth(const QTableView* view, int designWidth)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    // Digits need not be equally wide: the widest stands for every one.
    QChar widest(u'0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (option.fontMetrics.horizontalAdvance(QChar(digit)) > option.fontMetrics.horizontalAdvance(widest))
            widest = QChar(digit);
    }
    option.text = QStringLiteral("0000-00-00 00:00:00").replace(QChar(u'0'), widest);
    // The cell as the list's delegate measures it, and the grid line the list takes from the column.
    const int cell = view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width();
    return std::max(designWidth, cell + (view->showGrid() ? 1 : 0));
}

}  // namespace ListColumns
