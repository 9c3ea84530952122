#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QIODevice;

// One row's cells as a writer takes them, reused from row to row so that a row costs no allocation: each cell is
// UTF-8 bytes that live until the next row is asked for (a list's own texts, or a number written into the
// cell's own room) or a QString.
class ExportRow {
public:
    // Every cell empty.
    void reset(int columns)
    {
        cells_.resize(size_t(columns));
        for (Cell& c : cells_) {
            c.utf8 = {};
            c.text.clear();
            c.isText = false;
        }
    }
    int size() const { return int(cells_.size()); }
    void setUtf8(int column, QByteArrayView bytes)
    {
        Cell& c = cells_[size_t(column)];
        c.utf8 = bytes;
        c.isText = false;
    }
    void setText(int column, QString text)
    {
        Cell& c = cells_[size_t(column)];
        c.text = std::move(text);
        c.isText = true;
    }
    // Room for a short text (a number) that lives with the cell: setUtf8(column, {room, length}) after writing.
    char* room(int column) { return cells_[size_t(column)].room; }
    static constexpr int RoomSize = 40;

    bool isText(int column) const { return cells_[size_t(column)].isText; }
    QByteArrayView utf8(int column) const { return cells_[size_t(column)].utf8; }
    const QString& text(int column) const { return cells_[size_t(column)].text; }
    bool isEmpty(int column) const { return isText(column) ? text(column).isEmpty() : utf8(column).isEmpty(); }
    // The cell as a QString, whichever form it has.
    QString toString(int column) const { return isText(column) ? text(column) : QString::fromUtf8(utf8(column)); }

private:
    struct Cell {
        QByteArrayView utf8;
        QString text;
        bool isText = false;
        char room[RoomSize];
    };
    std::vector<Cell> cells_;
};

// A list as it is exported: its column titles and, for each row, the texts its cells show. Rows are asked for
// one at a time, so a million-row list is never copied.
struct ExportTable {
    QStringList titles;
    // Amounts and 序号: workbooks hold these cells as numbers when their text is a plain decimal.
    QList<int> numericColumns;
    int rowCount = 0;
    // Row r's cell texts in column order; missing cells are empty, extra ones ignored. A writer may ask for a
    // row more than once and expects the same texts each time.
    std::function<QStringList(int row)> row;
    // The same cells without a list per row, used by the writers in place of row when set: fills cells (already
    // reset to one empty cell per title). Its texts must be the texts row would give.
    std::function<void(int row, ExportRow& cells)> cells;

    bool isNumeric(int column) const { return numericColumns.contains(column); }

    static ExportTable fromRows(QStringList titles, std::vector<QStringList> rows, QList<int> numericColumns = {});
};

// Called every few thousand rows with the rows done so far and the rows to do in all; false cancels.
using ExportProgress = std::function<bool(qint64 done, qint64 total)>;

struct ExportResult {
    bool ok = false;
    bool cancelled = false;
    QString error;  // for the user; empty when ok
};

namespace TableExport {

enum class Format { Csv, Xls, Xlsx };

inline constexpr int XlsRowsPerSheet = 65536;
inline constexpr int XlsxRowsPerSheet = 1048576;
inline constexpr int MaxCellLength = 32767;  // longer texts are cut: spreadsheets hold no more in a cell

// "xls" → Xls, "xlsx" → Xlsx, anything else (or none) → Csv; case is ignored.
Format formatFor(const QString& fileName);

// The number a workbook stores for a cell of a numeric column: a plain decimal such as 12.5, -200 or 0.3 with
// at most 15 significant digits. Anything a number cell would show differently stays text: "+1", "1e3",
// "007", "1,000", ".5", "-0", full-width digits, blanks.
std::optional<double> plainNumber(QStringView text);
std::optional<double> plainNumber(QByteArrayView utf8);
// Whether plainNumber gives a number for text, without working the number out.
bool isPlainNumber(QStringView text);
bool isPlainNumber(QByteArrayView utf8);

// GB18030, one line per row ended by CR LF, the title row first, cells joined by ",". Cells are not quoted,
// so a cell never splits and every line has as many cells as the titles: an ASCII comma becomes "，" and a
// double quote "＂" (spreadsheets would read a leading quote as the start of a quoted cell); a line break
// (CR LF, CR or LF) becomes a blank. A text cell that would begin with "=", "+", "-", "@" or a tab, alone or
// after apostrophes, gets a leading apostrophe so that spreadsheet programs show it as text and never run it
// as a formula; number cells (plainNumber in a numeric column) stay as they are. Workbooks (XLS, XLSX) need
// none of this: their text cells are typed as text.
ExportResult writeCsv(QIODevice& device, const ExportTable& table, const ExportProgress& progress = {});

// A cell of our CSV as it was typed: takes off the apostrophe writeCsv put in front of a formula character.
QString csvCellText(QStringView cell);

// An Excel 97 (BIFF8) workbook in a compound file, written front to back: the device need not be seekable.
// Memory holds the table's distinct texts once, never the whole file; the cell records wait for the string
// table in a temporary file (the size of the sheets), and only without one are the rows asked for twice. Text
// cells share one string table, numbers are number cells. A sheet holds 65,536 rows; a longer table goes on
// over further sheets ("Sheet1", "Sheet2", ...), each beginning with the title row.
ExportResult writeXls(QIODevice& device, const ExportTable& table, const ExportProgress& progress = {});

// An Office Open XML workbook, written front to back: the device need not be seekable. The rows go out as
// they come, text cells as inline text, number cells for plain decimals; memory holds a chunk of a sheet,
// never the sheet. Sheets split as for XLS, at 1,048,576 rows.
ExportResult writeXlsx(QIODevice& device, const ExportTable& table, const ExportProgress& progress = {});
// The same into the file at path, which is removed again when the workbook could not be completed.
ExportResult writeXlsx(const QString& path, const ExportTable& table, const ExportProgress& progress = {});

// Writes the table in the format the file name's extension asks for, through a temporary file in the same
// folder that replaces fileName only once complete: a failed or cancelled export leaves any old file intact.
ExportResult exportTable(const ExportTable& table, const QString& fileName, const ExportProgress& progress = {});

// Removes the temporary files of exports into folder that ended before renaming them into place (the program
// was ended): hidden ".<name>.<8 hex digits>.tmp" files that no running export holds.
void removeLeftovers(const QString& folder);

}  // namespace TableExport
