/*
 * Writes an ExportTable as XLSX through libxlsxwriter in constant-memory mode, which streams rows
 * out as they are written. Because of that, column widths are fixed first from the titles and the
 * first rows. Rows are spread over sheets named Sheet1, Sheet2 and so on, each opening with the
 * title row. Cells in numeric columns become numbers where plainNumber accepts their text, and
 * every other cell is written as a string. Library errors become messages for the user, giving the
 * system's reason for file errors when errno holds one.
 */
#include "common/TableExport.h"
#include "common/TableExportDetail.h"

#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <cerrno>
#include <memory>
#include <system_error>

using namespace TableExport::Detail;

namespace {

struct WorkbookFree {
    void operator()(lxw_workbook* w) const { lxw_workbook_free(w); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookFree>;

// The library's own text for a file it could not write says only "ZIP_ERRNO"; the system's reason is in errno.
ExportResult libraryFailed(lxw_error error, int systemError = 0)
{
    QString why = QString::fromUtf8(lxw_strerror(error));
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        if (systemError != 0)
            why = QString::fromLocal8Bit(std::generic_category().message(systemError).c_str());
        break;
    default:
        break;
    }
    return failed(QStringLiteral("写入XLSX表格失败：%1").arg(why));
}

// Widths from the titles and the first rows: the sheet's columns are fixed before its first row streams out.
ColumnWidths sampleWidths(const ExportTable& table)
{
    ColumnWidths widths(int(table.titles.size()));
    for (int c = 0; c < table.titles.size(); ++c)
        widths.add(c, table.titles[c]);
    // At most the first 1000 rows are measured, so a wider value further down does not widen its
    // column.
    for (int r = 0; r < std::min(table.rowCount, 1000); ++r) {
        const QStringList cells = rowCells(table, r);
        for (int c = 0; c < cells.size(); ++c)
            widths.add(c, cells[c]);
    }
    return widths;
}

}  // namespace

namespace TableExport {

ExportResult writeXlsx(const QString& path, const ExportTable& table, const ExportProgress& progress)
{
    const int columns = int(table.titles.size());
    // Refused before any workbook file is created.
    if (columns > LXW_COL_MAX)
        return failed(QStringLiteral("表格有%1列，XLSX表格最多只能有%2列。").arg(columns).arg(LXW_COL_MAX));
    // One row of each sheet goes to the titles: with 10 rows per sheet, 9 data rows fit, and 20
    // rows need 3 sheets.
    const SheetSplit split{XlsxRowsPerSheet - 1, table.rowCount};
    const ColumnWidths widths = sampleWidths(table);
    Ticker ticker(progress, table.rowCount);

    QByteArray fileName = QFile::encodeName(path);
    // The library's temporary files go beside the output. tempDir must outlive the workbook, as
    // options keeps only its pointer.
    QByteArray tempDir = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tempDir.data();
    Workbook book(workbook_new_opt(fileName.constData(), &options));
    if (!book)
        return failed(QStringLiteral("写入XLSX表格失败：无法创建工作簿。"));

    const auto writeRow = [&](lxw_worksheet* sheet, lxw_row_t row, const QStringList& cells, bool titles) {
        for (int c = 0; c < columns; ++c) {
            const QString& text = cells[c];
            // Empty cells are skipped and stay blank.
            if (text.isEmpty())
                continue;
            lxw_error e = LXW_NO_ERROR;
            // Titles are always strings, even in a numeric column.
            const std::optional<double> number = titles || !table.isNumeric(c) ? std::nullopt : plainNumber(text);
            if (number)
                e = worksheet_write_number(sheet, row, lxw_col_t(c), *number, nullptr);
            else
                e = worksheet_write_string(sheet, row, lxw_col_t(c), text.toUtf8().constData(), nullptr);
            if (e != LXW_NO_ERROR)
                return e;
        }
        return LXW_NO_ERROR;
    };

    for (int s = 0; s < split.sheets(); ++s) {
        // sheets() is at least 1, so a table with no rows still gets one sheet holding the titles.
        lxw_worksheet* sheet = workbook_add_worksheet(book.get(), sheetName(s).toUtf8().constData());
        if (!sheet)
            return failed(QStringLiteral("写入XLSX表格失败：无法添加工作表。"));
        for (int c = 0; c < columns; ++c) {
            if (const lxw_error e = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths.width(c), nullptr))
                return libraryFailed(e);
        }
        if (const lxw_error e = writeRow(sheet, 0, table.titles, true))
            return libraryFailed(e);
        for (int r = split.first(s); r < split.end(s); ++r) {
            if (const lxw_error e = writeRow(sheet, lxw_row_t(r - split.first(s) + 1), rowCells(table, r), false))
                return libraryFailed(e);
            if (!ticker.step())
                return cancelled();
        }
    }
    // workbook_close frees the workbook whatever it returns.
    errno = 0;
    if (const lxw_error e = workbook_close(book.release()))
        return libraryFailed(e, errno);
    return {true, false, {}};
}

}  // namespace TableExport
