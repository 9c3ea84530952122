#pragma once

// Shared by the table writers; not for other callers.

#include "common/TableExport.h"

#include <QIODevice>

#include <algorithm>

namespace TableExport::Detail {

// Cells of one row, exactly one per title, each cut to what a spreadsheet cell holds.
inline QStringList rowCells(const ExportTable& table, int row)
{
    QStringList cells = table.row ? table.row(row) : QStringList();
    cells.resize(table.titles.size());
    for (QString& c : cells) {
        if (c.size() > MaxCellLength) {
            qsizetype n = MaxCellLength;
            if (c.at(n - 1).isHighSurrogate())
                --n;
            c.truncate(n);
        }
    }
    return cells;
}

// Row r of the table (r = 0 is its first data row) goes to sheet r / dataRowsPerSheet, below the title row.
struct SheetSplit {
    int dataRowsPerSheet;
    int rowCount;
    int sheets() const { return std::max(1, (rowCount + dataRowsPerSheet - 1) / dataRowsPerSheet); }
    int first(int sheet) const { return sheet * dataRowsPerSheet; }
    int end(int sheet) const { return std::min(rowCount, first(sheet) + dataRowsPerSheet); }
};

inline QString sheetName(int sheet)
{
    return QStringLiteral("Sheet%1").arg(sheet + 1);
}

// Asks the caller's progress function now and then, not for every row.
class Ticker {
public:
    Ticker(const ExportProgress& progress, qint64 total) : progress_(progress), total_(total) {}
    // False once the caller has cancelled.
    bool step()
    {
        ++done_;
        if (!progress_ || (done_ % 4096 != 0 && done_ != total_))
            return true;
        return progress_(done_, total_);
    }

private:
    const ExportProgress& progress_;
    qint64 total_;
    qint64 done_ = 0;
};

// Column widths in characters, from the widest text seen; a wide (CJK) character counts twice.
class ColumnWidths {
public:
    explicit ColumnWidths(int columns) : chars_(size_t(columns), 0) {}
    void add(int column, QStringView text)
    {
        int w = 0;
        for (const QChar c : text)
            w += c.unicode() >= 0x1100 ? 2 : 1;
        chars_[size_t(column)] = std::max(chars_[size_t(column)], w);
    }
    // Room for the text and a little air, within reason.
    int width(int column) const { return std::clamp(chars_[size_t(column)] + 2, 6, 60); }

private:
    std::vector<int> chars_;
};

inline ExportResult failed(const QString& error)
{
    return {false, false, error};
}

inline ExportResult cancelled()
{
    return {false, true, QStringLiteral("导出已取消。")};
}

inline ExportResult writeFailed(const QIODevice& device)
{
    return failed(QStringLiteral("写入文件失败：%1").arg(device.errorString()));
}

}  // namespace TableExport::Detail
