/*
 * Tests the table exporters for CSV, XLS and XLSX, the compound-file writer that XLS output sits
 * in, the rule for plain numbers, the choice of format by file extension, and the print page
 * settings file. Tables come from fixed rows or from row functions called on demand. Output goes
 * to an in-memory Sink or QBuffer, or to real files in temporary folders. It is then read back
 * through the project's readers, and for XLS and XLSX also through FreeXL and libzip, and compared
 * with the sheets a spreadsheet should show. The tests that export to files also check that every
 * failure or cancellation leaves the folder exactly as it was.
 */
#include "common/TextCodec.h"
#include "formats/CompoundFile.h"
#include "formats/TableExport.h"
#include "ledger/PrintPageSettings.h"
#include "support/TestSupport.h"
#include "support/WorkbookReaders.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <limits>

#include <zip.h>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#endif

using TableExport::Format;

namespace {

// Takes bytes as a pipe would (no seeking back) and refuses every write past its limit, as a full disk does.
class Sink : public QIODevice {
public:
    // Opens itself write-only, so writers can use it at once; the default limit is the largest
    // qint64, which never refuses.
    explicit Sink(qint64 limit = std::numeric_limits<qint64>::max()) : limit_(limit) { open(WriteOnly); }
    // Sequential devices cannot seek, so a writer must put its bytes out in order and cannot patch
    // earlier ones.
    bool isSequential() const override { return true; }
    // Everything accepted, in order; tests compare it byte for byte.
    QByteArray bytes;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        // The check covers the whole write: a write that would cross the limit stores nothing at
        // all. With a limit of 0, the first non-empty write fails.
        if (bytes.size() + len > limit_) {
            // This error string is what refusedWritesAreReported looks for in the writer's
            // message.
            setErrorString(QStringLiteral("设备已满"));
            // Returning -1 makes QIODevice::write report the failure to the writer.
            return -1;
        }
        bytes.append(data, len);
        return len;
    }

private:
    qint64 limit_;
};

// A hand-checked table: Chinese, text beyond GBK, numbers and what only looks like one.
ExportTable smallTable()
{
    // Columns 0, 3 and 4 are numeric, so "+1", "1e3" and the 17-digit text there must stay text,
    // because plainNumber rejects them. The last row has five cells, so its sixth is missing.
    return ExportTable::fromRows({"序号", "时间", "类别", "收入", "支出", "备注"},
                                 {
                                     {"1", "2026-12-13 10:30:00", "餐饮", "", "12.5", "早餐,午餐"},
                                     {"2", "2026-12-13 11:00:00", "工资", "3000", "", "十二月😀"},
                                     {"3", "2026-12-14 08:00:00", "其他", "0.3", "-200", "007"},
                                     {"4", "", "", "+1", "1e3", "=1+2"},
                                     {"5", "Ünïcödé", "餐饮", "12345678901234567", "0"},
                                 },
                                 {0, 3, 4});
}

// The sheet as it should read back: accepted numbers as doubles, empty or missing cells as invalid
// QVariants, and number-like text as strings.
QList<ReadSheet> smallTableSheets()
{
    const QVariant none;
    return {{"Sheet1",
             {
                 {"序号", "时间", "类别", "收入", "支出", "备注"},
                 {1.0, "2026-12-13 10:30:00", "餐饮", none, 12.5, "早餐,午餐"},
                 {2.0, "2026-12-13 11:00:00", "工资", 3000.0, none, "十二月😀"},
                 {3.0, "2026-12-14 08:00:00", "其他", 0.3, -200.0, "007"},
                 {4.0, none, none, "+1", "1e3", "=1+2"},
                 {5.0, "Ünïcödé", "餐饮", "12345678901234567", 0.0, none},
             }}};
}

// Rows made on demand, as a big list gives them.
ExportTable generatedTable(const QString& kind, int rows)
{
    ExportTable t;
    // The count is fixed up front; the row function is called once for each index the writer
    // needs.
    t.rowCount = rows;
    if (kind == "short") {
        t.titles = QStringList{"序号", "类别", "支出", "备注"};
        t.numericColumns = {0, 2};
        // Every fifth row (r = 0, 5, 10, ...) has an empty amount; otherwise r = 1 gives "1.5",
        // and r % 997 keeps the amounts varied.
        t.row = [](int r) {
            static const QStringList categories{"餐饮", "交通", "Rent"};
            return QStringList{QString::number(r + 1), categories[r % 3],
                               r % 5 == 0 ? QString() : QString("%1.5").arg(r % 997), QString("备注%1").arg(r % 1000)};
        };
    } else {
        // Long distinct texts: the string table runs over many CONTINUE records and the file past 7 MB.
        t.titles = QStringList{"序号", "备注"};
        t.numericColumns = {0};
        t.row = [rows](int r) {
            // Only the last row gets 40,000 characters, which expectedSheets cuts to MaxCellLength
            // (the "cut cell" of xlsReadsBack).
            const int length = r == rows - 1 ? 40000 : 1200;
            // The character cycles through 20,000 code points from U+4E00, and the row number is
            // appended, so every text differs from every other.
            return QStringList{QString::number(r + 1), QString(length, QChar(0x4E00 + r % 20000)) + QString::number(r)};
        };
    }
    return t;
}

// What a spreadsheet should show for the table, split as the writers split it.
QList<ReadSheet> expectedSheets(const ExportTable& t, int rowsPerSheet)
{
    // An empty text reads back as no value. A text in a numeric column that plainNumber accepts
    // reads back as a double. Everything else reads back as text cut to MaxCellLength.
    const auto cell = [&](int column, const QString& text) -> QVariant {
        if (text.isEmpty())
            return {};
        if (t.isNumeric(column)) {
            if (const auto v = TableExport::plainNumber(text))
                return *v;
        }
        return text.left(TableExport::MaxCellLength);
    };
    QVariantList titles;
    for (const QString& title : t.titles)
        titles << QVariant(title);
    QList<ReadSheet> sheets;
    // The second condition runs the body once for an empty table, so the titles still get a sheet.
    for (int r = 0; r < t.rowCount || sheets.isEmpty(); ++r) {
        // Each sheet holds its title row plus rowsPerSheet - 1 data rows, so new sheets start at r
        // = 0, rowsPerSheet - 1, and so on. With rowsPerSheet 65536, 70,000 rows give sheets of
        // 65,536 and 4,466 rows.
        if (r % (rowsPerSheet - 1) == 0)
            sheets.append({QString("Sheet%1").arg(sheets.size() + 1), {titles}});
        // Reached only for an empty table, after the titles-only sheet has been added.
        if (r == t.rowCount)
            break;
        const QStringList texts = t.row(r);
        QVariantList row;
        for (int c = 0; c < texts.size(); ++c)
            row << cell(c, texts[c]);
        sheets.last().rows.append(row);
    }
    return sheets;
}

QStringList folderEntries(const QString& dir)
{
    // Hidden entries are included, because the exporters' temporary files start with a dot; "."
    // and ".." are left out.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

// QTest runs each slot once for every row that its matching _data slot adds.
class TableExportTest : public QObject {
    Q_OBJECT
private slots:
    void plainNumbers_data();
    void plainNumbers();
    void formatFromExtension_data();
    void formatFromExtension();
    void csvBytes();
    void utf8CellsWriteWhatTheirTextsWrite();
    void csvKeepsFormulasAsText_data();
    void csvKeepsFormulasAsText();
    void refusedWritesAreReported_data();
    void refusedWritesAreReported();
    void exportGivesTheSystemsReason_data();
    void exportGivesTheSystemsReason();
    void exportRemovesLeftoversOfKilledExports();
    void compoundFileSizes_data();
    void compoundFileSizes();
    void xlsReadsBack_data();
    void xlsReadsBack();
    void xlsxReadsBack();
    void xlsxReadsBackThroughAnotherZipReader_data();
    void xlsxReadsBackThroughAnotherZipReader();
    void exportWritesTheChosenFormat_data();
    void exportWritesTheChosenFormat();
    void failedExportKeepsTheOldFile_data();
    void failedExportKeepsTheOldFile();
    void printSettingsDefaults();
    void printSettingsRoundTrip();
    void printSettingsValueForms_data();
    void printSettingsValueForms();
};

void TableExportTest::plainNumbers_data()
{
    // The rows define a plain number: an optional minus sign and digits with no leading zero, with
    // digits on both sides of any point, and at most 15 digits in all. Plus signs, exponents,
    // separators, full-width digits, blanks and "-0" are rejected.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << "100" << true << 100.0;
    QTest::newRow("cents") << "12.5" << true << 12.5;
    QTest::newRow("negative") << "-200" << true << -200.0;
    QTest::newRow("zero") << "0" << true << 0.0;
    QTest::newRow("fraction") << "0.3" << true << 0.3;
    QTest::newRow("15 digits") << "1234567890123.45" << true << 1234567890123.45;
    // Sixteen digits, one more than the 15-digit row above, are refused.
    QTest::newRow("16 digits") << "12345678901234.56" << false << 0.0;
    QTest::newRow("plus") << "+1" << false << 0.0;
    QTest::newRow("exponent") << "1e3" << false << 0.0;
    QTest::newRow("leading zero") << "007" << false << 0.0;
    QTest::newRow("thousands") << "1,000" << false << 0.0;
    QTest::newRow("bare point") << ".5" << false << 0.0;
    QTest::newRow("trailing point") << "5." << false << 0.0;
    QTest::newRow("negative zero") << "-0" << false << 0.0;
    QTest::newRow("full-width") << "１２" << false << 0.0;
    QTest::newRow("blank") << " 12" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("minus only") << "-" << false << 0.0;
}

void TableExportTest::plainNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(double, value);
    // The value column is compared only for accepted texts; the 0.0 given with rejected ones is
    // never read.
    const std::optional<double> v = TableExport::plainNumber(text);
    QCOMPARE(v.has_value(), number);
    if (number)
        QCOMPARE(*v, value);
}

void TableExportTest::formatFromExtension_data()
{
    // Only the last suffix of the file name counts, in any letter case; dots in folder names are
    // ignored, and any other suffix, or none, gives CSV.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("format");
    QTest::newRow("xls") << "/a/账目.xls" << int(Format::Xls);
    QTest::newRow("XLS") << "账目.XLS" << int(Format::Xls);
    QTest::newRow("xlsx") << "账目.XlSx" << int(Format::Xlsx);
    QTest::newRow("csv") << "账目.csv" << int(Format::Csv);
    QTest::newRow("none") << "账目" << int(Format::Csv);
    QTest::newRow("other") << "账目.txt" << int(Format::Csv);
    QTest::newRow("last suffix counts") << "账目.xls.csv" << int(Format::Csv);
    QTest::newRow("dotted folder") << "/a.xls/账目" << int(Format::Csv);
}

void TableExportTest::formatFromExtension()
{
    QFETCH(QString, fileName);
    QFETCH(int, format);
    QCOMPARE(int(TableExport::formatFor(fileName)), format);
}

void TableExportTest::csvBytes()
{
    // The third row has one cell but must still be written with three fields ("3,,").
    const ExportTable table = ExportTable::fromRows({"序号", "备注", "支出"},
                                                    {
                                                        {"1", "早餐,午餐", "12.5"},
                                                        {"2", "说\"好\"\r\n的\n😀\r", "-200"},
                                                        {"3"},
                                                    },
                                                    {0, 2});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const ExportResult result = TableExport::writeCsv(buffer, table);
    QVERIFY(result.ok);
    QCOMPARE(result.error, QString());
    // The exact bytes are compared, so any change in encoding, separators, escaping or line
    // endings fails here; every row ends in CRLF.
    QCOMPARE(buffer.data(), QByteArray("\xD0\xF2\xBA\xC5,\xB1\xB8\xD7\xA2,\xD6\xA7\xB3\xF6\r\n"
                                       "1,\xD4\xE7\xB2\xCD\xA3\xAC\xCE\xE7\xB2\xCD,12.5\r\n"
                                       "2,\xCB\xB5\xA3\xA2\xBA\xC3\xA3\xA2 \xB5\xC4 \x94\x39\xFC\x36 ,-200\r\n"
                                       "3,,\r\n"));
}

// A list may hand its cells over as UTF-8 bytes: every writer must put out exactly what it writes for the texts
// those bytes read as, whatever the texts hold.
void TableExportTest::utf8CellsWriteWhatTheirTextsWrite()
{
    // Formula prefixes, numbers and number-like texts, XML specials, texts shaped like XML
    // escapes, control characters with a NUL, raw bytes whose meaning depends on how fromUtf8
    // converts them, blanks at either end, an empty cell, and very long cells.
    const std::vector<QByteArray> texts{"早餐,午餐",
                                        "说\"好\"\r\n的\n😀\r",
                                        "=1+2",
                                        "''-3",
                                        "'@x",
                                        "\tx",
                                        "-200",
                                        "12.5",
                                        "0.3",
                                        "007",
                                        "1e3",
                                        "+1",
                                        "-0",
                                        "a_x0041_b",
                                        "_x004",
                                        "x_",
                                        "a&b<c>d",
                                        QByteArray("ctl\x01\x1f\0end", 9),
                                        "\xEF\xBF\xBE\xEF\xBF\xBF",
                                        "Ünïcödé ÿ",
                                        "é",
                                        " lead",
                                        "trail ",
                                        "",
                                        "\xFF\xFE"
                                        "ab",
                                        "半个\xE4\xB8",
                                        QByteArray(40000, 'a'),
                                        QString(20000, QChar(0x4E00)).toUtf8(),
                                        QString(16384, QChar(0x4E00)).toUtf8() + "😀"};
    const QStringList titles{"序号", "备注", "收入", "类别", "经手人", "其他"};
    // Shared, so the row functions of every ExportTable copy read one store.
    auto rows = std::make_shared<std::vector<std::vector<QByteArray>>>();
    for (size_t r = 0; r < texts.size(); ++r) {
        // Column 0 is the row number, so it is always a plain number.
        std::vector<QByteArray> row{QByteArray::number(qulonglong(r + 1))};
        for (size_t c = 1; c < size_t(titles.size()); ++c)
            row.push_back(texts[(r + c * 5) % texts.size()]);
        rows->push_back(row);
    }
    ExportTable asTexts;
    asTexts.titles = titles;
    asTexts.numericColumns = {0, 2, 5};
    asTexts.rowCount = int(rows->size());
    // The text form decodes each stored cell with QString::fromUtf8; the byte form must give the
    // same output.
    asTexts.row = [rows](int r) {
        QStringList out;
        for (const QByteArray& cell : (*rows)[size_t(r)])
            out << QString::fromUtf8(cell);
        return out;
    };
    // The copy keeps titles, numeric columns, count and row function, and adds a cells function
    // that hands over the same stored bytes through setUtf8.
    ExportTable asBytes = asTexts;
    asBytes.cells = [rows](int r, ExportRow& cells) {
        const std::vector<QByteArray>& row = (*rows)[size_t(r)];
        for (size_t c = 0; c < row.size(); ++c)
            cells.setUtf8(int(c), row[c]);
    };
    using Writer = ExportResult (*)(QIODevice&, const ExportTable&, const ExportProgress&);
    const std::pair<const char*, Writer> writers[] = {
        {"csv", &TableExport::writeCsv}, {"xls", &TableExport::writeXls}, {"xlsx", &TableExport::writeXlsx}};
    // Each writer writes both tables to fresh sinks, and the two outputs must match byte for byte;
    // XLSX is written to a sequential device here too.
    for (const auto& [name, write] : writers) {
        Sink fromTexts;
        Sink fromBytes;
        QVERIFY2(write(fromTexts, asTexts, {}).ok, name);
        QVERIFY2(write(fromBytes, asBytes, {}).ok, name);
        QVERIFY2(fromTexts.bytes == fromBytes.bytes, name);
    }
    // XLS keeps its cell records in a temporary file between its passes, reading the rows once; without one it
    // reads them again, to the same file.
    auto reads = std::make_shared<int>(0);
    ExportTable counted = asBytes;
    // Wraps the byte reader to count how often the writer asks for rows.
    counted.cells = [reads, cells = asBytes.cells](int r, ExportRow& row) {
        ++*reads;
        cells(r, row);
    };
    Sink spooled;
    QVERIFY(TableExport::writeXls(spooled, counted).ok);
    // With a temporary file available, each row is read exactly once.
    QCOMPARE(*reads, counted.rowCount);
    // TMPDIR is saved here so it can be restored after the second write.
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    // A file where the folder should be: no temporary file can be made there.
    QTemporaryFile notAFolder;
    QVERIFY(notAFolder.open());
    // With TMPDIR naming a regular file, creating a temporary file fails, so the writer must fall
    // back to reading the rows again.
    qputenv("TMPDIR", QFile::encodeName(notAFolder.fileName()));
    Sink again;
    *reads = 0;
    // The result is kept, and the environment is restored before asserting, because a failed
    // QVERIFY returns at once and would leave TMPDIR changed for the later tests.
    const bool ok = TableExport::writeXls(again, counted).ok;
    if (hadTmp)
        qputenv("TMPDIR", tmp);
    else
        qunsetenv("TMPDIR");
    QVERIFY(ok);
    // One read per row for each of the two passes.
    QCOMPARE(*reads, 2 * counted.rowCount);
    QVERIFY(again.bytes == spooled.bytes);
}

void TableExportTest::csvKeepsFormulasAsText_data()
{
    // "written" is the cell as it appears in the CSV line; "readBack" is what csvCellText turns it
    // into.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("amount");  // in a numeric column
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("formula") << "=1+2" << false << "'=1+2"
                             << "=1+2";
    QTest::newRow("plus") << "+86 138" << false << "'+86 138"
                          << "+86 138";
    QTest::newRow("minus") << "-早餐" << false << "'-早餐"
                           << "-早餐";
    QTest::newRow("at") << "@SUM(A1)" << false << "'@SUM(A1)"
                        << "@SUM(A1)";
    QTest::newRow("tab") << "\t=1" << false << "'\t=1"
                         << "\t=1";
    // A carriage return becomes a blank, and a cell that then starts with a blank needs no
    // apostrophe.
    QTest::newRow("carriage return, written as a blank") << "\r=1" << false << " =1"
                                                         << " =1";
    // In these rows, the reader removes a leading apostrophe exactly when the rest would itself
    // have been given one. So "''=1" loses one apostrophe, while "'abc" keeps its own.
    QTest::newRow("apostrophe before a formula") << "'=1" << false << "''=1"
                                                 << "'=1";
    QTest::newRow("apostrophe before text") << "'abc" << false << "'abc"
                                            << "'abc";
    QTest::newRow("formula character inside") << "a=b-c" << false << "a=b-c"
                                              << "a=b-c";
    // The comma becomes a full-width comma; the test splits lines on ASCII commas, so the cell
    // must not hold one.
    QTest::newRow("a comma after a formula character") << "=a,b" << false << "'=a，b"
                                                       << "=a，b";
    QTest::newRow("amount below zero stays a number") << "-200" << true << "-200"
                                                      << "-200";
    QTest::newRow("amount") << "12.5" << true << "12.5"
                            << "12.5";
    // Texts in a numeric column that plainNumber rejects are guarded like any text.
    QTest::newRow("text in an amount column") << "+1" << true << "'+1"
                                              << "+1";
    QTest::newRow("minus text in an amount column") << "-0" << true << "'-0"
                                                    << "-0";
    QTest::newRow("empty") << "" << false << ""
                           << "";
}

// Spreadsheet programs run a cell that begins with "=", "+", "-" or "@" (also after a tab) as a formula: text
// cells get a leading apostrophe, amounts stay numbers, and reading takes the apostrophe off again.
void TableExportTest::csvKeepsFormulasAsText()
{
    QFETCH(QString, typed);
    QFETCH(bool, amount);
    QFETCH(QString, written);
    QFETCH(QString, readBack);
    // There is a single data row. An amount goes into numeric column 0; any other text goes into
    // column 1, beside the number 1.
    const ExportTable table =
        ExportTable::fromRows({"金额", "备注"}, {amount ? QStringList{typed, "x"} : QStringList{"1", typed}}, {0});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(TableExport::writeCsv(buffer, table).ok);
    // Three pieces: the titles, the row, and the empty text after the final CRLF.
    const QStringList lines = TextCodec::fromGb18030(buffer.data()).split("\r\n");
    QCOMPARE(lines.size(), 3);
    const QStringList cells = lines[1].split(',');
    QCOMPARE(cells.size(), 2);
    const QString cell = cells[amount ? 0 : 1];
    QCOMPARE(cell, written);
    QCOMPARE(TableExport::csvCellText(cell), readBack);
}

void TableExportTest::refusedWritesAreReported_data()
{
    // Limits of 0, 700 and 60,000 bytes stop the writer at the points the row names give; XLSX
    // does not appear here.
    QTest::addColumn<int>("format");
    QTest::addColumn<qint64>("limit");
    for (const auto& [name, format] : {std::pair{"csv", Format::Csv}, {"xls", Format::Xls}}) {
        QTest::addRow("%s refused at once", name) << int(format) << qint64(0);
        QTest::addRow("%s refused after the first sector", name) << int(format) << qint64(700);
        QTest::addRow("%s refused among the rows", name) << int(format) << qint64(60000);
    }
}

void TableExportTest::refusedWritesAreReported()
{
    QFETCH(int, format);
    QFETCH(qint64, limit);
    // 20,000 rows of output run well past each limit.
    const ExportTable table = generatedTable("short", 20000);
    Sink sink(limit);
    const ExportResult result =
        Format(format) == Format::Csv ? TableExport::writeCsv(sink, table) : TableExport::writeXls(sink, table);
    QVERIFY(!result.ok);
    // A refused write must be reported as a failure, not as a cancellation.
    QVERIFY(!result.cancelled);
    // The device's own error string must reach the message.
    QVERIFY2(result.error.contains("设备已满"), qPrintable(result.error));
}

void TableExportTest::exportGivesTheSystemsReason_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("csv") << "账目.csv";
    QTest::newRow("xls") << "账目.xls";
    QTest::newRow("xlsx") << "账目.xlsx";
}

// The disk fills up while the file is written (here: the file may not grow past 4 KB): the message gives the
// system's reason, not "Unknown error" (a write cut short inside QFile's buffer) or the library's "ZIP_ERRNO".
void TableExportTest::exportGivesTheSystemsReason()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    const ExportTable table = generatedTable("short", 400);
    ExportResult result;
    {
        // The braces end the limit before the second export starts.
        FileSizeLimit limit(4096);
        result = TableExport::exportTable(table, dir.filePath(fileName));
    }
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(FileSizeLimit::reason()), qPrintable(result.error));
    // Nothing is left behind: neither a partial target nor a temporary file.
    QCOMPARE(folderEntries(dir.path()), QStringList());
    // The same path works once the limit is gone, so the failed export left nothing in the way.
    QVERIFY(TableExport::exportTable(table, dir.filePath(fileName)).ok);
#else
    QSKIP("needs a file size limit");
#endif
}

// Exports stopped by a kill leave their hidden temporary files; the next export to the folder removes them,
// and only them: files of other names stay, and so does the temporary file of an export still running.
void TableExportTest::exportRemovesLeftoversOfKilledExports()
{
    QTemporaryDir dir;
    // The shape removed: a dot, the target's file name, a dot, eight lower-case hex digits, then
    // ".tmp". Each name in the next list breaks one part of that shape.
    const QStringList leftovers{".账目.xls.0badc0de.tmp", ".账目.csv.12345678.tmp", ".a.b.xlsx.ffffffff.tmp"};
    const QStringList others{".hidden",
                             "账目.xls.0badc0de.tmp",
                             ".账目.xls.0BADC0DE.tmp",
                             ".账目.xls.0badc0d.tmp",
                             ".0badc0de.tmp",
                             ".账目.xls.0badc0de.tmp.bak",
                             "other.tmp",
                             "账目.xls"};
    for (const QString& name : leftovers + others) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Everything in the second list must survive the export.
    QStringList kept = others;
#ifdef Q_OS_UNIX
    // An export of another instance of the program, writing as we look.
    QFile running(dir.filePath(".进行中.xls.00c0ffee.tmp"));
    QVERIFY(running.open(QIODevice::WriteOnly));
    // The exclusive lock is held while the export runs; the exporter must leave the locked file
    // alone.
    QCOMPARE(::flock(running.handle(), LOCK_EX | LOCK_NB), 0);
    // section('/', -1) takes the base name, to match the folder listing.
    kept << running.fileName().section('/', -1);
#endif
    // Exporting to a different name in the same folder still removes leftovers that belong to
    // other targets.
    QVERIFY(TableExport::exportTable(smallTable(), dir.filePath("新.csv")).ok);
    kept << "新.csv";
    kept.sort();
    QStringList after = folderEntries(dir.path());
    after.sort();
    QCOMPARE(after, kept);
}

void TableExportTest::compoundFileSizes_data()
{
    // The stream size, and the number of DIFAT sectors the written file should hold.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("difatSectors");
    // The compound file standard keeps streams under 4096 bytes in the mini stream; 4096 is the
    // smallest size kept in regular sectors.
    QTest::newRow("smallest") << qint64(4096) << 0;
    QTest::newRow("part of a sector") << qint64(4097) << 0;
    // 109 FAT sectors cover 13,952 sectors: the stream's, the directory and the FAT's own.
    QTest::newRow("header DIFAT full") << qint64(13842) * 512 << 0;
    // One byte more needs a 13,843rd stream sector, which no longer fits under the 109 FAT sectors
    // the header can list.
    QTest::newRow("one sector more: one DIFAT sector") << qint64(13842) * 512 + 1 << 1;
    // 32,768 stream sectors need 259 FAT sectors, 150 more than the header holds. Each DIFAT
    // sector lists 127 of them, so two are needed.
    QTest::newRow("two DIFAT sectors") << qint64(16) * 1024 * 1024 << 2;
}

void TableExportTest::compoundFileSizes()
{
    QFETCH(qint64, size);
    QFETCH(int, difatSectors);
    QByteArray stream(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        stream[i] = char(i * 7 + i / 4093);
    Sink sink;
    // The stream size is declared before any byte is written.
    CompoundFileWriter writer(sink, "Workbook", quint64(size));
    QVERIFY(writer.begin());
    // In uneven pieces, as the XLS writer gives them.
    for (qint64 at = 0; at < size; at += 5000)
        QVERIFY(writer.write(stream.constData() + at, std::min<qint64>(5000, size - at)));
    // Once the declared size has been written in full, any further byte is refused.
    QVERIFY(!writer.write("x", 1));
    QVERIFY(writer.finish());
    QString error;
    int difat = -1;
    // The reader also reports how many DIFAT sectors it followed.
    const std::optional<QByteArray> back = readCompoundStream(sink.bytes, "Workbook", &error, &difat);
    QCOMPARE(error, QString());
    QVERIFY(back == stream);
    QCOMPARE(difat, difatSectors);
}

void TableExportTest::xlsReadsBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rows");
    // The row count of each sheet, its title row included.
    QTest::addColumn<QList<int>>("sheetRows");
    QTest::addColumn<bool>("difat");
    QTest::newRow("Chinese, numbers, number-like text") << "small" << 5 << QList<int>{6} << false;
    QTest::newRow("titles alone, padded past the mini stream") << "short" << 0 << QList<int>{1} << false;
    // 70,000 data rows give 65,535 plus a title on the first sheet and 4,465 plus a title on the
    // second.
    QTest::newRow("70,000 rows over two sheets") << "short" << 70000 << QList<int>{65536, 4466} << false;
    QTest::newRow("over 7 MB: DIFAT sectors, split strings, a cut cell") << "long" << 3200 << QList<int>{3201} << true;
}

void TableExportTest::xlsReadsBack()
{
    QFETCH(QString, kind);
    QFETCH(int, rows);
    QFETCH(QList<int>, sheetRows);
    QFETCH(bool, difat);
    // The small table has a hand-written expectation; generated ones are derived by
    // expectedSheets, using the writer's own split.
    const ExportTable table = kind == "small" ? smallTable() : generatedTable(kind, rows);
    const QList<ReadSheet> expected =
        kind == "small" ? smallTableSheets() : expectedSheets(table, TableExport::XlsRowsPerSheet);

    Sink sink;
    const ExportResult result = TableExport::writeXls(sink, table);
    QVERIFY2(result.ok, qPrintable(result.error));
    const ReadWorkbook book = readXls(sink.bytes);
    QCOMPARE(book.error, QString());
    QList<int> counted;
    for (const ReadSheet& s : book.sheets)
        counted << int(s.rows.size());
    QCOMPARE(counted, sheetRows);
    QCOMPARE(firstDifference(expected, book.sheets), QString());
    // Only the file past 7 MB should need DIFAT sectors.
    QCOMPARE(book.difatSectors > 0, difat);
    if (difat) {
        QVERIFY(sink.bytes.size() > 7 * 1024 * 1024);
        return;  // FreeXL 1.0.6 finds no sheet in such a file in some runs and one in others (python3-xlrd reads it)
    }

    // A reader we did not write sees the same sheets and cells.
    QTemporaryDir dir;
    QFile file(dir.filePath("账目.xls"));
    // FreeXL reads from a path, so the bytes go to a real file first.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(sink.bytes) == sink.bytes.size());
    file.close();
    const ReadWorkbook other = readXlsWithFreeXl(file.fileName());
    QCOMPARE(other.error, QString());
    QCOMPARE(firstDifference(expected, other.sheets), QString());
    // The sheet names must match as well.
    QCOMPARE(other.sheets.size(), book.sheets.size());
    for (qsizetype i = 0; i < other.sheets.size(); ++i)
        QCOMPARE(other.sheets[i].name, book.sheets[i].name);
}

void TableExportTest::xlsxReadsBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("账目.xlsx");
    // The path form writes the file itself, so the folder is checked for anything else it leaves.
    const ExportResult result = TableExport::writeXlsx(path, smallTable());
    QVERIFY2(result.ok, qPrintable(result.error));
    const ReadWorkbook book = readXlsx(readFileBytes(path));
    QCOMPARE(book.error, QString());
    QCOMPARE(firstDifference(smallTableSheets(), book.sheets), QString());
    // No temporary files of the library stay behind.
    QCOMPARE(folderEntries(dir.path()), QStringList{"账目.xlsx"});

    // A missing folder must fail with a message that is not empty.
    const ExportResult refused = TableExport::writeXlsx(dir.filePath("无此文件夹/账目.xlsx"), smallTable());
    QVERIFY(!refused.ok);
    QVERIFY(!refused.error.isEmpty());
}

void TableExportTest::xlsxReadsBackThroughAnotherZipReader_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rows");
    QTest::newRow("texts XML cannot hold as they are") << "awkward" << 0;
    QTest::newRow("70,000 rows: the sheet deflated piece by piece") << "short" << 70000;
}

// Every text comes back as it was typed, also where XML would change it or spreadsheet programs would read an
// escape; and a zip reader we did not write (libzip, checking the archive's consistency and each CRC) finds
// the same entries as ours.
void TableExportTest::xlsxReadsBackThroughAnotherZipReader()
{
    QFETCH(QString, kind);
    QFETCH(int, rows);
    // For "awkward", generatedTable takes its long-text branch with zero rows, and the table is
    // replaced just below.
    ExportTable table = generatedTable(kind, rows);
    if (kind == "awkward") {
        // XML specials, blanks at the ends, CR, LF and tab, control characters, text shaped like
        // _xHHHH_ escapes, a lone surrogate, U+FFFF, and "-0" in the numeric column (which
        // plainNumber rejects, so it stays text).
        table = ExportTable::fromRows({"序号", "备注"},
                                      {{"1", "a&b<c>d\"e'f"},
                                       {"2", " 前后空格 "},
                                       {"3", "回车\r换行\n制表\t"},
                                       {"4", QString("控制") + QChar(1) + QChar(0x1F) + "字符"},
                                       {"5", "_x0041_ 不是A，_x00 也不是"},
                                       {"6", QString("半个") + QChar(0xD83D) + "字符" + QChar(0xFFFF)},
                                       {"-0", "😀"}},
                                      {0});
    }
    Sink sink;
    const ExportResult result = TableExport::writeXlsx(sink, table);
    QVERIFY2(result.ok, qPrintable(result.error));
    const ReadWorkbook book = readXlsx(sink.bytes);
    QCOMPARE(book.error, QString());
    QCOMPARE(firstDifference(expectedSheets(table, TableExport::XlsxRowsPerSheet), book.sheets), QString());

    QString error;
    const QMap<QString, QByteArray> ours = readZip(sink.bytes, &error);
    QCOMPARE(error, QString());
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source =
        zip_source_buffer_create(sink.bytes.constData(), zip_uint64_t(sink.bytes.size()), 0, &zipError);
    QVERIFY(source);
    zip_t* archive = zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &zipError);
    QVERIFY2(archive, zip_error_strerror(&zipError));
    QMap<QString, QByteArray> theirs;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        QCOMPARE(zip_stat_index(archive, zip_uint64_t(i), 0, &st), 0);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        QVERIFY(file);
        QByteArray content(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(file, content.data(), st.size);
        char more;
        const zip_int64_t after = zip_fread(file, &more, 1);  // the CRC is checked at the end
        zip_fclose(file);
        QCOMPARE(got, zip_int64_t(st.size));
        // Zero rather than -1: the entry ended where its size said, and its checks passed.
        QCOMPARE(after, zip_int64_t(0));
        theirs.insert(QString::fromUtf8(st.name), content);
    }
    zip_close(archive);
    // The entry names must match first, then every entry's content.
    QCOMPARE(theirs.keys(), ours.keys());
    QVERIFY(theirs == ours);
}

void TableExportTest::exportWritesTheChosenFormat_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("format");
    QTest::newRow("xls") << "账目.xls" << int(Format::Xls);
    QTest::newRow("xlsx, upper case") << "账目.XLSX" << int(Format::Xlsx);
    QTest::newRow("csv") << "账目.csv" << int(Format::Csv);
    QTest::newRow("no extension") << "账目" << int(Format::Csv);
    // A name holding "%1" and "%3" must reach the disk unchanged.
    QTest::newRow("percent signs in the name") << "账目%1 100%3.xls" << int(Format::Xls);
}

void TableExportTest::exportWritesTheChosenFormat()
{
    QFETCH(QString, fileName);
    QFETCH(int, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    // A file already at the target must be replaced by the export.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();

    const ExportResult result = TableExport::exportTable(smallTable(), path);
    QVERIFY2(result.ok, qPrintable(result.error));
    // Only the target remains, so no temporary file stayed behind.
    QCOMPARE(folderEntries(dir.path()), QStringList{fileName});
    const QByteArray bytes = readFileBytes(path);
    switch (Format(format)) {
    case Format::Xls:
        QCOMPARE(firstDifference(smallTableSheets(), readXls(bytes).sheets), QString());
        break;
    case Format::Xlsx:
        QCOMPARE(firstDifference(smallTableSheets(), readXlsx(bytes).sheets), QString());
        break;
    case Format::Csv: {
        QBuffer expected;
        expected.open(QIODevice::WriteOnly);
        // exportTable's CSV must be exactly what writeCsv writes for the same table.
        QVERIFY(TableExport::writeCsv(expected, smallTable()).ok);
        QCOMPARE(bytes, expected.data());
        break;
    }
    }
}

void TableExportTest::failedExportKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<qint64>("cancelAt");  // rows done when the progress function says stop; -1 never
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("csv cancelled") << "账目.csv" << qint64(8192) << true;
    // Cancels during the first XLS pass, which reads the rows.
    QTest::newRow("xls cancelled while reading the rows") << "账目.xls" << qint64(4096) << true;
    // 16,384 is more than the 10,000 rows, so XLS progress must keep counting past the row count
    // during its second pass for this stop to be reached.
    QTest::newRow("xls cancelled while writing the cells") << "账目.xls" << qint64(16384) << true;
    QTest::newRow("xlsx cancelled") << "账目.xlsx" << qint64(8192) << true;
    // The target is the folder made below, so the export cannot write there.
    QTest::newRow("a folder in the way") << "文件夹.xls" << qint64(-1) << false;
    QTest::newRow("missing folder") << "无此文件夹/账目.csv" << qint64(-1) << false;
}

void TableExportTest::failedExportKeepsTheOldFile()
{
    QFETCH(QString, target);
    QFETCH(qint64, cancelAt);
    QFETCH(bool, cancelled);
    QTemporaryDir dir;
    QFile old(dir.filePath("账目.csv"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    // The folder that blocks the "文件夹.xls" target; it must still be a folder afterwards.
    QVERIFY(QDir(dir.path()).mkdir("文件夹.xls"));
    const QStringList before = folderEntries(dir.path());

    qint64 lastDone = 0;
    bool ordered = true;
    // Checks that each report is strictly greater than the last and never above the total; returns
    // false, to stop, once done reaches cancelAt.
    const ExportProgress progress = [&](qint64 done, qint64 total) {
        ordered = ordered && done > lastDone && done <= total;
        lastDone = done;
        return cancelAt < 0 || done < cancelAt;
    };
    const ExportResult result =
        TableExport::exportTable(generatedTable("short", 10000), dir.filePath(target), progress);
    QVERIFY(!result.ok);
    QCOMPARE(result.cancelled, cancelled);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(ordered);
    if (cancelled)
        QCOMPARE(lastDone, cancelAt);
    // The listing is the same as before: no temporary files, and no new or removed entries.
    QCOMPARE(folderEntries(dir.path()), before);
    // The old file survives even when it is the target, as in the CSV cancellation.
    QCOMPARE(readFileBytes(old.fileName()), QByteArray("old contents"));
    QVERIFY(QFileInfo(dir.filePath("文件夹.xls")).isDir());
}

void TableExportTest::printSettingsDefaults()
{
    QTemporaryDir dir;
    // A folder without print.ini gives the defaults and must not create the file.
    const PrintPageSettings s = PrintPageSettings::read(dir.path());
    QCOMPARE(s.title, QString("高级表格自由打印"));
    QCOMPARE(s.titleFont, QString("黑体,22"));
    QCOMPARE(s.paper, 1);
    QCOMPARE(s.orientation, 1);
    QCOMPARE(s.rowsPerPage, 20);
    QCOMPARE(s.rowHeight, 100);
    QCOMPARE(s.lineStyle, 1);
    QCOMPARE(s.fontSize, std::optional<int>(20));
    QCOMPARE(s.saveSettings, false);
    QCOMPARE(s.selectAll, false);
    QCOMPARE(s.printColumns, QStringList());
    QVERIFY(!QFile::exists(dir.filePath("print.ini")));
}

void TableExportTest::printSettingsRoundTrip()
{
    QTemporaryDir dir;
    // A section that belongs to something else, which writing must keep.
    QFile other(dir.filePath("print.ini"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("[other]\r\nkey=1\r\n");
    other.close();

    PrintPageSettings s;
    s.title = "十二月流水";
    s.titleFont = "宋体,16";
    s.paper = 7;
    s.orientation = 0;
    s.rowsPerPage = 35;
    s.rowHeight = 45;
    s.lineStyle = 3;
    // With no font size, the value is written as empty ("字体大小=") and reads back as none.
    s.fontSize.reset();
    s.saveSettings = true;
    s.selectAll = true;
    s.printColumns = QStringList{"序号", "时间", "备注"};
    QVERIFY(PrintPageSettings::write(dir.path(), s));
    QCOMPARE(PrintPageSettings::read(dir.path()), s);

    const QByteArray bytes = readFileBytes(dir.filePath("print.ini"));
    QVERIFY(bytes.contains("\r\n[\xB4\xF2\xD3\xA1\xB1\xBE\xD2\xB3\xC9\xE8\xD6\xC3]\r\n"));  // GB18030 section name
    // Every LF belongs to a CRLF.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QStringDecoder gb18030("GB18030");
    const QString text = gb18030.decode(bytes);
    // Still valid after decoding, so every byte was valid GB18030.
    QVERIFY(gb18030.isValid());
    // The other section stays first, and the settings section follows. Paper and line style are
    // written with a leading blank, true is written as 真, and the columns are joined with "|".
    QCOMPARE(text, QString("[other]\r\nkey=1\r\n"
                           "[打印本页设置]\r\n标题=十二月流水\r\n字体=宋体,16\r\n纸型= 7\r\n打印方向=0\r\n行数=35\r\n"
                           "行高=45\r\n线型= 3\r\n字体大小=\r\n保存配置=真\r\n全选=真\r\n打印字段=序号|时间|备注\r\n"));
}

void TableExportTest::printSettingsValueForms_data()
{
    // A single line in the settings section, and which field should come out with which value.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("paper with a blank") << "纸型= 3"
                                        << "paper" << QVariant(3);
    // Paper 7 round-trips, but 8 falls back to the default of 1.
    QTest::newRow("paper out of range") << "纸型=8"
                                        << "paper" << QVariant(1);
    QTest::newRow("orientation") << "打印方向=0"
                                 << "orientation" << QVariant(0);
    QTest::newRow("line style with a blank") << "线型= 4"
                                             << "lineStyle" << QVariant(4);
    // Line style 4 is accepted, but 5 falls back to 1.
    QTest::newRow("line style out of range") << "线型= 5"
                                             << "lineStyle" << QVariant(1);
    QTest::newRow("rows not a number") << "行数=abc"
                                       << "rowsPerPage" << QVariant(20);
    QTest::newRow("font size empty") << "字体大小="
                                     << "fontSize" << QVariant();
    // 100 gives the default of 20, not 100.
    QTest::newRow("font size three digits") << "字体大小=100"
                                            << "fontSize" << QVariant(20);
    QTest::newRow("save 真") << "保存配置=真"
                             << "saveSettings" << QVariant(true);
    // Only 真 reads as true; any other word reads as false.
    QTest::newRow("save other word") << "保存配置=是"
                                     << "saveSettings" << QVariant(false);
    QTest::newRow("columns skip empties") << "打印字段=序号||备注"
                                          << "printColumns" << QVariant(QStringList{"序号", "备注"});
}

void TableExportTest::printSettingsValueForms()
{
    QFETCH(QString, line);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    QFile file(dir.filePath("print.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QStringEncoder gb18030("GB18030");
    const QByteArray bytes = gb18030.encode("[打印本页设置]\r\n" + line + "\r\n");
    QVERIFY(gb18030.isValid());
    file.write(bytes);
    file.close();
    const PrintPageSettings s = PrintPageSettings::read(dir.path());
    // An absent font size maps to an invalid QVariant, which matches the "font size empty" row.
    const QHash<QString, QVariant> fields{
        {"paper", s.paper},
        {"orientation", s.orientation},
        {"lineStyle", s.lineStyle},
        {"rowsPerPage", s.rowsPerPage},
        {"fontSize", s.fontSize ? QVariant(*s.fontSize) : QVariant()},
        {"saveSettings", s.saveSettings},
        {"printColumns", s.printColumns},
    };
    QCOMPARE(fields.value(field), value);
}

// The test runs under QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TableExportTest)
#include "tst_tableexport.moc"
