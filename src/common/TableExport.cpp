/*
 * Writes an ExportTable to a file as CSV, XLS or XLSX, picked from the file name's suffix.
 * exportTable creates a new hidden temporary file in the target's folder and passes it to the
 * matching writer. The XLSX writer gets the path after the file is closed. On success the
 * temporary file is renamed over the target, keeping an existing target's permissions. A failure
 * or a cancel removes the temporary file and never reaches the rename, so the target is left
 * untouched. CSV text is converted to GB18030 and written in chunks.
 */
#include "common/TableExport.h"

#include "common/TableExportDetail.h"
#include "common/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <memory>

using namespace TableExport::Detail;

ExportTable ExportTable::fromRows(QStringList titles, std::vector<QStringList> rows, QList<int> numericColumns)
{
    // Shared and const, so copies of the table's row function all read one set of rows, which
    // lives as long as any copy.
    auto held = std::make_shared<const std::vector<QStringList>>(std::move(rows));
    ExportTable table;
    table.titles = std::move(titles);
    table.numericColumns = std::move(numericColumns);
    table.rowCount = int(held->size());
    // The row is returned by value; r must lie in 0..rowCount-1, as it is not checked here.
    table.row = [held](int r) { return (*held)[size_t(r)]; };
    return table;
}

namespace {

// Cells are never quoted. Commas and quotes become their fullwidth forms so a cell stays one
// field, and CR LF, CR or LF each become one space so a record stays one line: "a,b\r\nc" gives
// "a，b c".
void appendCsvCell(QString& line, const QString& cell)
{
    const qsizetype n = cell.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = cell.at(i);
        switch (c.unicode()) {
        case u',':
            line += u'，';
            break;
        case u'"':
            line += u'＂';
            break;
        case u'\r':
            if (i + 1 < n && cell.at(i + 1) == u'\n')
                ++i;
            line += u' ';
            break;
        case u'\n':
            line += u' ';
            break;
        default:
            line += c;
        }
    }
}

void appendCsvLine(QString& text, const QStringList& cells)
{
    for (qsizetype c = 0; c < cells.size(); ++c) {
        if (c > 0)
            text += u',';
        appendCsvCell(text, cells.at(c));
    }
    text += QStringLiteral("\r\n");
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

}  // namespace

namespace TableExport {

// The suffix is compared case-blind, so "report.XLSX" gives Xlsx; any other suffix, or none, gives
// Csv.
Format formatFor(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        return Format::Xls;
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return Format::Xlsx;
    return Format::Csv;
}

// Accepts an optional minus, integer digits with no leading zero unless the digit is a lone "0",
// and an optional point followed by at least one digit. "-12.50" gives -12.5; "012", "1.", ".5",
// "+1" and "1e3" give nothing, so they stay text.
std::optional<double> plainNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto digit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
    if (i < n && text[i] == u'-')
        ++i;
    const qsizetype intStart = i;
    while (digit(i))
        ++i;
    const qsizetype intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && text[intStart] == u'0'))
        return std::nullopt;
    qsizetype fracDigits = 0;
    if (i < n && text[i] == u'.') {
        ++i;
        while (digit(i)) {
            ++i;
            ++fracDigits;
        }
        if (fracDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    // A double keeps 15 significant digits; a longer number would show other digits than the list.
    int significant = 0;
    bool leading = true;
    for (qsizetype k = intStart; k < n; ++k) {
        // Zeros before the first nonzero digit, even after the point, do not count: "0.00123" has
        // 3 significant digits, and "1.2300" has 5.
        if (text[k] == u'.' || (leading && text[k] == u'0'))
            continue;
        leading = false;
        ++significant;
    }
    if (significant > 15)
        return std::nullopt;
    const double value = text.toDouble();
    // "-0" and "-0.00" stay text rather than becoming a negative zero.
    if (value == 0 && text[0] == u'-')
        return std::nullopt;
    return value;
}

// Text is buffered and converted once it reaches 65536 characters, and once more at the end. A
// cancel returns without writing what is still buffered.
ExportResult writeCsv(QIODevice& device, const ExportTable& table, const ExportProgress& progress)
{
    Ticker ticker(progress, table.rowCount);
    QString text;
    const auto flush = [&] {
        const bool ok = TextCodec::writeAll(device, TextCodec::toGb18030(text));
        text.clear();
        return ok;
    };
    appendCsvLine(text, table.titles);
    for (int r = 0; r < table.rowCount; ++r) {
        appendCsvLine(text, rowCells(table, r));
        if (text.size() >= 1 << 16 && !flush())
            return writeFailed(device);
        if (!ticker.step())
            return cancelled();
    }
    if (!flush())
        return writeFailed(device);
    return {true, false, {}};
}

ExportResult exportTable(const ExportTable& table, const QString& fileName, const ExportProgress& progress)
{
    // Fails before any file is created.
    if (fileName.isEmpty())
        return failed(QStringLiteral("没有选择要保存的文件。"));
    const QFileInfo target(fileName);
    const QString folder = target.absolutePath();

    // A new name beside the target, so that the final rename stays within one file system.
    QFile temp;
    // A name such as ".report.xls.0a1b2c3d.tmp", from eight hex digits of a random number. NewOnly
    // refuses an existing file: only a clash with an existing name is retried, up to 21 tries in
    // all; any other open failure ends at once.
    for (int attempt = 0;; ++attempt) {
        const QString name =
            folder + QStringLiteral("/.") + target.fileName() +
            QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        temp.setFileName(name);
        if (temp.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (!QFileInfo::exists(name) || attempt == 20)
            return failed(QStringLiteral("无法在文件夹“%1”中创建文件：%2").arg(shown(folder), temp.errorString()));
    }
    const QString tempPath = temp.fileName();
    // Closes and deletes the temporary file, then passes the given result on.
    const auto discard = [&](ExportResult result) {
        temp.close();
        QFile::remove(tempPath);
        return result;
    };

    ExportResult result;
    switch (formatFor(fileName)) {
    case Format::Csv:
        result = writeCsv(temp, table, progress);
        break;
    case Format::Xls:
        result = writeXls(temp, table, progress);
        break;
    case Format::Xlsx:
        // The XLSX writer works from the path, so the handle is closed here and stays closed; the
        // isOpen test below then skips the flush.
        temp.close();
        result = writeXlsx(tempPath, table, progress);
        break;
    }
    if (!result.ok)
        return discard(result);
    if (temp.isOpen() && !temp.flush())
        return discard(writeFailed(temp));
    temp.close();
    // Only an existing target's permissions are copied; a new file keeps those the temporary file
    // was created with.
    if (target.isFile())
        QFile::setPermissions(tempPath, QFile::permissions(fileName));

    // Unlike QFile::rename, this replaces an existing file in one step.
    std::error_code ec;
    // Paths go in as UTF-16, so names outside the local 8-bit code page survive.
    std::filesystem::rename(std::filesystem::path(tempPath.toStdU16String()),
                            std::filesystem::path(target.absoluteFilePath().toStdU16String()), ec);
    if (ec)
        return discard(failed(
            QStringLiteral("无法保存文件“%1”：%2").arg(shown(fileName), QString::fromLocal8Bit(ec.message().c_str()))));
    return {true, false, {}};
}

}  // namespace TableExport
