#include "formats/TableExport.h"

#include "common/TextCodec.h"
#include "formats/TableExportDetail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <filesystem>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#endif

using namespace TableExport::Detail;

ExportTable ExportTable::fromRows(QStringList titles, std::vector<QStringList> rows, QList<int> numericColumns)
{
    auto held = std::make_shared<const std::vector<QStringList>>(std::move(rows));
    ExportTable table;
    table.titles = std::move(titles);
    table.numericColumns = std::move(numericColumns);
    table.rowCount = int(held->size());
    table.row = [held](int r) { return (*held)[size_t(r)]; };
    return table;
}

namespace {

// Spreadsheet programs run a cell that begins with one of these as a formula.
bool startsFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// Apostrophes, then a formula character: a cell written so gets one more apostrophe in front, so that reading
// takes exactly one off whatever the typed text began with.
bool needsApostrophe(QStringView cell)
{
    qsizetype i = 0;
    while (i < cell.size() && cell[i] == u'\'')
        ++i;
    return i < cell.size() && startsFormula(cell[i]);
}

void appendCsvCell(QString& line, const QString& cell, bool number)
{
    const qsizetype start = line.size();
    const qsizetype n = cell.size();
    // Every character gives at most one: written through a pointer, not appended one by one.
    line.resize(start + n);
    QChar* out = line.data() + start;
    const QChar* in = cell.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i].unicode();
        switch (c) {
        case u',':
            *out++ = u'，';
            break;
        case u'"':
            *out++ = u'＂';
            break;
        case u'\r':
            if (i + 1 < n && in[i + 1] == u'\n')
                ++i;
            *out++ = u' ';
            break;
        case u'\n':
            *out++ = u' ';
            break;
        default:
            *out++ = QChar(c);
        }
    }
    line.truncate(out - line.constData());
    if (!number && needsApostrophe(QStringView(line).mid(start)))
        line.insert(start, u'\'');
}

void appendCsvLine(QString& text, const QStringList& cells, const ExportTable* numbers)
{
    for (qsizetype c = 0; c < cells.size(); ++c) {
        if (c > 0)
            text += u',';
        const bool number = numbers && numbers->isNumeric(int(c)) && TableExport::isPlainNumber(cells.at(c));
        appendCsvCell(text, cells.at(c), number);
    }
    text += QStringLiteral("\r\n");
}

// appendCsvCell for a cell of valid UTF-8, straight into GB18030 bytes.
void appendCsvUtf8(std::string& out, QByteArrayView cell, bool number, TextCodec::Gb18030Encoder& encoder)
{
    if (!number) {
        qsizetype i = 0;
        while (i < cell.size() && cell[i] == '\'')
            ++i;
        if (i < cell.size() && startsFormula(QChar(uchar(cell[i]))))
            out += '\'';
    }
    const qsizetype n = cell.size();
    const char* p = cell.data();
    for (qsizetype i = 0; i < n;) {
        // A run of characters that stay as they are, copied at once.
        qsizetype end = i;
        while (end < n && uchar(p[end]) < 0x80 && p[end] != ',' && p[end] != '"' && p[end] != '\r' && p[end] != '\n')
            ++end;
        if (end > i) {
            out.append(p + i, size_t(end - i));
            i = end;
            if (i == n)
                break;
        }
        const char b = p[i];
        if (uchar(b) >= 0x80) {
            encoder.append(nextUtf8(cell, i), out);
            continue;
        }
        ++i;
        switch (b) {
        case ',':
            encoder.append(U'，', out);
            break;
        case '"':
            encoder.append(U'＂', out);
            break;
        case '\r':
            if (i < n && cell[i] == '\n')
                ++i;
            out += ' ';
            break;
        case '\n':
            out += ' ';
            break;
        default:
            out += b;
        }
    }
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// ".<file name>.<8 hex digits>.tmp": the temporary file of an export, beside its target.
QString tempName(const QString& targetName)
{
    return QStringLiteral(".") + targetName +
           QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// While an export writes its temporary file it holds a lock on it, so that another export cleaning up the
// folder (of this or another instance of the program) leaves it alone; the system drops the lock when the
// process ends, however it ends. Windows needs no lock: a file open elsewhere cannot be removed.
void markInUse([[maybe_unused]] QFile& file)
{
#ifdef Q_OS_UNIX
    ::flock(file.handle(), LOCK_EX | LOCK_NB);
#endif
}

bool inUse([[maybe_unused]] const QString& path)
{
#ifdef Q_OS_UNIX
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    return ::flock(file.handle(), LOCK_SH | LOCK_NB) != 0;
#else
    return false;
#endif
}

}  // namespace

namespace TableExport {

void removeLeftovers(const QString& folder)
{
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.[0-9a-f]{8}\\.tmp$"));
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (ours.match(entry.fileName()).hasMatch() && !entry.isSymLink() && !inUse(entry.filePath()))
            QFile::remove(entry.filePath());
    }
}

Format formatFor(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        return Format::Xls;
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return Format::Xlsx;
    return Format::Csv;
}

namespace {

// A plain decimal's digits as one whole number (below 10^15) and the digits after the point.
struct Decimal {
    qint64 digits = 0;
    int fraction = 0;
    bool negative = false;
};

char16_t unit(QChar c)
{
    return c.unicode();
}
char16_t unit(char c)
{
    return uchar(c);
}

// For QStringView and for UTF-8 (a plain decimal is ASCII alone).
template <class Text>
std::optional<Decimal> scanPlainNumber(Text text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto digit = [&](qsizetype k) { return k < n && unit(text[k]) >= u'0' && unit(text[k]) <= u'9'; };
    Decimal d;
    if (i < n && unit(text[i]) == u'-') {
        d.negative = true;
        ++i;
    }
    const qsizetype intStart = i;
    // A double keeps 15 significant digits; a longer number would show other digits than the list.
    int significant = 0;
    const auto take = [&] {
        if (significant > 0 || unit(text[i]) != u'0')
            ++significant;
        if (significant <= 15)
            d.digits = d.digits * 10 + (unit(text[i]) - u'0');
        ++i;
    };
    while (digit(i))
        take();
    const qsizetype intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && unit(text[intStart]) == u'0'))
        return std::nullopt;
    if (i < n && unit(text[i]) == u'.') {
        ++i;
        while (digit(i)) {
            take();
            ++d.fraction;
        }
        if (d.fraction == 0)
            return std::nullopt;
    }
    if (i != n || significant > 15)
        return std::nullopt;
    if (d.negative && d.digits == 0)
        return std::nullopt;
    return d;
}

}  // namespace

namespace {

template <class Text>
std::optional<double> plainNumberOf(Text text)
{
    const std::optional<Decimal> d = scanPlainNumber(text);
    if (!d)
        return std::nullopt;
    // Both numbers are exact doubles, so one division rounds the decimal correctly.
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (d->fraction > 22) {
        if constexpr (std::is_same_v<Text, QStringView>)
            return text.toDouble();
        else
            return QString::fromLatin1(text).toDouble();
    }
    const double value = double(d->digits) / powers[d->fraction];
    return d->negative ? -value : value;
}

}  // namespace

std::optional<double> plainNumber(QStringView text)
{
    return plainNumberOf(text);
}

std::optional<double> plainNumber(QByteArrayView utf8)
{
    return plainNumberOf(utf8);
}

bool isPlainNumber(QStringView text)
{
    return scanPlainNumber(text).has_value();
}

bool isPlainNumber(QByteArrayView utf8)
{
    return scanPlainNumber(utf8).has_value();
}

QString csvCellText(QStringView cell)
{
    if (cell.startsWith(u'\'') && needsApostrophe(cell.mid(1)))
        return cell.mid(1).toString();
    return cell.toString();
}

ExportResult writeCsv(QIODevice& device, const ExportTable& table, const ExportProgress& progress)
{
    Ticker ticker(progress, table.rowCount);
    TextCodec::Gb18030Encoder encoder;
    if (!encoder.isReady())
        return failed(TextCodec::conversionError());
    std::string bytes;
    bytes.reserve((1 << 16) + (1 << 14));
    QString line;
    const auto flush = [&] {
        const bool ok = TextCodec::writeAll(device, QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
        bytes.clear();
        return ok;
    };
    appendCsvLine(line, table.titles, nullptr);
    if (!encoder.append(line, bytes))
        return failed(TextCodec::conversionError());
    ExportRow cells;
    for (int r = 0; r < table.rowCount; ++r) {
        fetchRow(table, r, cells);
        for (int c = 0; c < cells.size(); ++c) {
            if (c > 0)
                bytes += ',';
            const bool numeric = table.isNumeric(c);
            if (!cells.isText(c)) {
                appendCsvUtf8(bytes, cells.utf8(c), numeric && isPlainNumber(cells.utf8(c)), encoder);
                continue;
            }
            const QString& cell = cells.text(c);
            // Half of a character has no GB18030 form; say where it is rather than fail somewhere in a chunk.
            if (!QStringView(cell).isValidUtf16())
                return failed(QStringLiteral("第%1行“%2”列的文字中有不完整的字符，无法写成CSV表格。")
                                  .arg(r + 1)
                                  .arg(table.titles.value(c)));
            line.truncate(0);
            appendCsvCell(line, cell, numeric && isPlainNumber(cell));
            if (!encoder.append(line, bytes))
                return failed(TextCodec::conversionError());
        }
        bytes += "\r\n";
        if (bytes.size() >= 1 << 16 && !flush())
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
    if (fileName.isEmpty())
        return failed(QStringLiteral("没有选择要保存的文件。"));
    const QFileInfo target(fileName);
    const QString folder = target.absolutePath();
    removeLeftovers(folder);

    // A new name beside the target, so that the final rename stays within one file system. Unbuffered: the
    // writers gather large writes themselves, and a buffered QFile that fails part way through a flush (a
    // full disk) reports "Unknown error" instead of the system's reason.
    QFile temp;
    for (int attempt = 0;; ++attempt) {
        const QString name = folder + QLatin1Char('/') + tempName(target.fileName());
        temp.setFileName(name);
        if (temp.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        if (!QFileInfo::exists(name) || attempt == 20)
            return failed(QStringLiteral("无法在文件夹“%1”中创建文件：%2").arg(shown(folder), temp.errorString()));
    }
    markInUse(temp);
    const QString tempPath = temp.fileName();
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
        result = writeXlsx(temp, table, progress);
        break;
    }
    if (!result.ok)
        return discard(result);
    if (temp.isOpen() && !temp.flush())
        return discard(writeFailed(temp));
    temp.close();
    if (target.isFile())
        QFile::setPermissions(tempPath, QFile::permissions(fileName));

    // Unlike QFile::rename, this replaces an existing file in one step.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tempPath.toStdU16String()),
                            std::filesystem::path(target.absoluteFilePath().toStdU16String()), ec);
    if (ec)
        return discard(failed(
            QStringLiteral("无法保存文件“%1”：%2").arg(shown(fileName), QString::fromLocal8Bit(ec.message().c_str()))));
    return {true, false, {}};
}

}  // namespace TableExport
