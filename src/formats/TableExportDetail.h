#pragma once

// Shared by the table writers; not for other callers.

#include "formats/TableExport.h"

#include <QIODevice>

#include <algorithm>

namespace TableExport::Detail {

// Cells of one row, exactly one per title, each cut to what a spreadsheet cell holds.
inline void cutToCell(QString& c);

inline QStringList rowCells(const ExportTable& table, int row)
{
    QStringList cells = table.row ? table.row(row) : QStringList();
    cells.resize(table.titles.size());
    for (QString& c : cells)
        cutToCell(c);
    return cells;
}

// Cut to what a spreadsheet cell holds.
inline void cutToCell(QString& c)
{
    if (c.size() > MaxCellLength) {
        qsizetype n = MaxCellLength;
        if (c.at(n - 1).isHighSurrogate())
            --n;
        c.truncate(n);
    }
}

// Row r's cells into cells, exactly one per title, each cut to what a spreadsheet cell holds. A cell left as
// UTF-8 is valid UTF-8; any other becomes text, so that every writer treats it as the QString it reads as.
inline void fetchRow(const ExportTable& table, int row, ExportRow& cells)
{
    const int n = int(table.titles.size());
    cells.reset(n);
    if (!table.cells) {
        const QStringList texts = rowCells(table, row);
        for (int c = 0; c < n; ++c)
            cells.setText(c, texts[c]);
        return;
    }
    table.cells(row, cells);
    for (int c = 0; c < n; ++c) {
        if (cells.isText(c)) {
            if (cells.text(c).size() > MaxCellLength) {
                QString text = cells.text(c);
                cutToCell(text);
                cells.setText(c, text);
            }
            continue;
        }
        const QByteArrayView bytes = cells.utf8(c);
        // A UTF-16 text is never longer than its UTF-8 bytes.
        if (bytes.size() > MaxCellLength || !bytes.isValidUtf8()) {
            QString text = QString::fromUtf8(bytes);
            cutToCell(text);
            cells.setText(c, text);
        }
    }
}

// The next character of valid UTF-8 at i, which moves past it.
inline char32_t nextUtf8(QByteArrayView bytes, qsizetype& i)
{
    const auto b = [&](qsizetype k) { return char32_t(uchar(bytes[k])); };
    const char32_t c = b(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    if (c < 0xE0) {
        const char32_t u = ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
        i += 2;
        return u;
    }
    if (c < 0xF0) {
        const char32_t u = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
        i += 3;
        return u;
    }
    const char32_t u = ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
    i += 4;
    return u;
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
    // The same for valid UTF-8: a character beyond U+FFFF is two UTF-16 units, which count twice each.
    void add(int column, QByteArrayView utf8)
    {
        int w = 0;
        for (qsizetype i = 0; i < utf8.size();) {
            const char32_t c = nextUtf8(utf8, i);
            w += c > 0xFFFF ? 4 : c >= 0x1100 ? 2 : 1;
        }
        chars_[size_t(column)] = std::max(chars_[size_t(column)], w);
    }
    void add(int column, const ExportRow& cells)
    {
        if (cells.isText(column))
            add(column, QStringView(cells.text(column)));
        else
            add(column, cells.utf8(column));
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
