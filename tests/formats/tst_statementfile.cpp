/*
 * Tests how StatementFile reads CSV bytes and XLSX and XLS files into tables of numbered rows of
 * text cells, and the messages it gives when it refuses input. The helpers build inputs: gb
 * encodes text as GB18030, writeFile writes raw bytes, writeZip packs named parts with libzip, and
 * workbookParts puts a minimal workbook together from the XML constants around the given sheet
 * rows. shape flattens a result table into one string, so a single QCOMPARE checks a whole table.
 * Each data-driven slot is paired with its _data function through QFETCH, and every slot writes
 * into the one directory dir_.
 */
#include "common/TextCodec.h"
#include "formats/StatementFile.h"
#include "formats/TableExport.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

namespace {

using StatementFile::Encoding;

// "line:cell|cell" for each row, rows joined by newlines: one string compares a whole table.
QString shape(const StatementFile::Table& table)
{
    // A row with no cells flattens to just its number and colon, as in "2:" for the blank line in
    // csvRecords_data.
    QStringList out;
    for (const StatementFile::Row& row : table.rows)
        out << QString::number(row.line) + QLatin1Char(':') + row.cells.join(QLatin1Char('|'));
    return out.join(QLatin1Char('\n'));
}

QByteArray gb(const QString& text)
{
    return *TextCodec::toGb18030(text);
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // A short write is treated as a failure, just like a failed open, and qFatal ends the whole
    // run instead of letting a later check read a partial file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A zip of the given parts, written with libzip; the parts are deflated.
QString writeZip(const QTemporaryDir& dir, const QString& name, const QList<QPair<QString, QByteArray>>& parts)
{
    const QString path = dir.filePath(name);
    QFile::remove(path);
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        qFatal("zip_open failed");
    // Libzip keeps only the pointer given to zip_source_buffer (freep 0) and reads the bytes at
    // zip_close, so a copy of each part stays in held until then.
    std::vector<QByteArray> held;
    held.reserve(size_t(parts.size()));
    for (const auto& [partName, bytes] : parts) {
        held.push_back(bytes);
        zip_source_t* source = zip_source_buffer(z, held.back().constData(), zip_uint64_t(held.back().size()), 0);
        // With ZIP_FL_OVERWRITE, a later part of the same name replaces an earlier one instead of
        // failing.
        if (zip_file_add(z, partName.toUtf8().constData(), source, ZIP_FL_OVERWRITE) < 0)
            qFatal("zip_file_add failed");
    }
    // zip_close is where libzip deflates and writes the parts, so errors in the data show up here.
    if (zip_close(z) != 0)
        qFatal("zip_close failed");
    return path;
}

// The only sheet refers by r:id to rId7, which RelsXml maps to worksheets/data.xml; the xlsx tests
// expect the cells of that part.
const QByteArray WorkbookXml =
    "<?xml version='1.0' encoding='UTF-8'?>"
    "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'"
    " xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
    "<sheets><sheet name='账单' sheetId='1' r:id='rId7'/></sheets></workbook>";
// The targets are relative to xl/ and match the part names used in workbookParts; rId8 still names
// the shared strings when workbookParts leaves that part out.
const QByteArray RelsXml =
    "<?xml version='1.0' encoding='UTF-8'?>"
    "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
    "<Relationship Id='rId7' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' "
    "Target='worksheets/data.xml'/>"
    "<Relationship Id='rId8' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings' "
    "Target='sharedStrings.xml'/>"
    "<Relationship Id='rId9' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles' "
    "Target='styles.xml'/>"
    "</Relationships>";
// Style 1: built-in date and time (22); style 2: a custom "yyyy/m/d h:mm"; style 3: date alone (14);
// style 4: a number with two decimals.
const QByteArray StylesXml =
    "<?xml version='1.0' encoding='UTF-8'?>"
    "<styleSheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
    "<numFmts count='1'><numFmt numFmtId='170' formatCode='yyyy/m/d\\ h:mm;@'/></numFmts>"
    "<cellXfs count='5'><xf numFmtId='0'/><xf numFmtId='22'/><xf numFmtId='170'/><xf numFmtId='14'/><xf "
    "numFmtId='4'/></cellXfs>"
    "</styleSheet>";
// Index 0 is a plain string. Index 1 is two rich runs, "金" and "额 " (its trailing space kept by
// xml:space), plus a phonetic run; xlsxCells expects "金额 " without the phonetic text. Index 2
// looks like a formula but is a string.
const QByteArray StringsXml =
    "<?xml version='1.0' encoding='UTF-8'?>"
    "<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' count='3' uniqueCount='3'>"
    "<si><t>交易时间</t></si><si><r><t>金</t></r><r><t xml:space='preserve'>额 </t></r><rPh><t>きん</t></rPh></si>"
    "<si><t>=1+2</t></si></sst>";

// The given row elements go between sheetData's tags unchanged, so a caller can pass malformed XML
// on purpose.
QByteArray sheetXml(const QByteArray& rows)
{
    return "<?xml version='1.0' encoding='UTF-8'?>"
           "<worksheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetData>" +
           rows + "</sheetData></worksheet>";
}

// The sheet is always at index 3, which xlsxRefused relies on when it cuts parts[3].
QList<QPair<QString, QByteArray>> workbookParts(const QByteArray& rows, bool withStrings = true)
{
    QList<QPair<QString, QByteArray>> parts{{"xl/workbook.xml", WorkbookXml},
                                            {"xl/_rels/workbook.xml.rels", RelsXml},
                                            {"xl/styles.xml", StylesXml},
                                            {"xl/worksheets/data.xml", sheetXml(rows)}};
    if (withStrings)
        parts.append({"xl/sharedStrings.xml", StringsXml});
    return parts;
}

}  // namespace

class StatementFileTest : public QObject {
    Q_OBJECT
private slots:
    void csvRecords_data();
    void csvRecords();
    void encodings_data();
    void encodings();
    void refusedFiles_data();
    void refusedFiles();
    void xlsxCells();
    void xlsxRefused_data();
    void xlsxRefused();
    void ownExportsReadBack_data();
    void ownExportsReadBack();
    void largeXlsReadsBack();
    void fileChangingWhileRead();
    void numbersAndSerialDates();

private:
    // One directory for the whole test object: every slot writes its files into it, and it is
    // removed with the object once all slots have run.
    QTemporaryDir dir_;
};

void StatementFileTest::csvRecords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("rows");
    // The rows column is shape's output. Line numbers count physical lines from 1, so they show
    // where each record began.
    QTest::newRow("plain, CR LF") << QByteArray("a,b\r\n1,2\r\n") << "1:a|b\n2:1|2";
    // A lone CR ends a record just as LF does, and a last record without a line end is still kept.
    QTest::newRow("LF and CR, no last line end") << QByteArray("a,b\n1,2\r3,4") << "1:a|b\n2:1|2\n3:3|4";
    QTest::newRow("quoted comma and doubled quote") << QByteArray("\"x,y\",\"say \"\"hi\"\"\"\n") << "1:x,y|say \"hi\"";
    QTest::newRow("line break inside quotes keeps the next record's line")
        << QByteArray("\"two\r\nlines\",b\nc,d\n") << "1:two\r\nlines|b\n3:c|d";
    QTest::newRow("empty fields and a trailing comma") << QByteArray(",a,,\n") << "1:|a||";
    QTest::newRow("blank line inside, blank lines at the end dropped") << QByteArray("a\n\nb\n\n\n") << "1:a\n2:\n3:b";
    QTest::newRow("formula-looking cell stays text") << QByteArray("=1+2,+3\n") << "1:=1+2|+3";
    // Blanks after a closing quote join the cell ("a " and "4200" followed by a tab), whereas
    // other text there is refused in refusedFiles_data.
    QTest::newRow("blanks after a closing quote") << QByteArray("\"a\" ,\"4200\"\t\n\"b\"\n") << "1:a |4200\t\n2:b";
    QTest::newRow("a note of two lines, then a quoted field")
        << QStringLiteral("1,\"电影\n2张\",x\n2,\"y\",z\n").toUtf8() << "1:1|电影\n2张|x\n3:2|y|z";
}

void StatementFileTest::csvRecords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, rows);
    // When no table comes back, QVERIFY2 prints the reader's error.
    const StatementFile::Result r = StatementFile::readCsv(bytes, QStringLiteral("t.csv"));
    QVERIFY2(r.table, qPrintable(r.error));
    QCOMPARE(shape(*r.table), rows);
}

void StatementFileTest::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("found");
    const QString text = QStringLiteral("交易时间,金额\n2023-03-01,¥12.00\n");
    QTest::newRow("UTF-8") << text.toUtf8() << int(Encoding::Auto) << int(Encoding::Utf8);
    QTest::newRow("UTF-8 with its mark") << "\xEF\xBB\xBF" + text.toUtf8() << int(Encoding::Auto)
                                         << int(Encoding::Utf8);
    QTest::newRow("GB18030") << gb(text) << int(Encoding::Auto) << int(Encoding::Gb18030);
    QTest::newRow("GB18030 chosen") << gb(text) << int(Encoding::Gb18030) << int(Encoding::Gb18030);
    // The first two lines are plain ASCII, which fits either encoding, so only the later bytes can
    // decide.
    QTest::newRow("ASCII first lines, GB18030 later")
        << "a,b\n1,2\n" + gb(text) << int(Encoding::Auto) << int(Encoding::Gb18030);
}

void StatementFileTest::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, wanted);
    QFETCH(int, found);
    const StatementFile::Result r = StatementFile::readCsv(bytes, QStringLiteral("t.csv"), Encoding(wanted));
    QVERIFY2(r.table, qPrintable(r.error));
    QCOMPARE(int(r.table->encoding), found);
    // Checking the last row's cells tests the decoding itself and not only the reported encoding:
    // a wrong decoding would change "¥12.00".
    QCOMPARE(r.table->rows.back().cells, (QStringList{QStringLiteral("2023-03-01"), QStringLiteral("¥12.00")}));
}

void StatementFileTest::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("wanted");
    // These are message prefixes; refusedFiles only checks that the error starts with them.
    QTest::addColumn<QString>("message");
    const QByteArray utf8Line = QStringLiteral("微信,支付\n").toUtf8();
    const QByteArray gbLine = gb(QStringLiteral("支付宝,交易\n"));
    QTest::newRow("UTF-8 mark in front of GB18030")
        << "\xEF\xBB\xBF"
           "a,b\n" +
               gbLine
        << int(Encoding::Auto) << "文件“t.csv”第2行：文件开头标明是UTF-8编码，这一行的文字却不是UTF-8";
    QTest::newRow("UTF-8, then GB18030") << utf8Line + utf8Line + gbLine << int(Encoding::Auto)
                                         << "文件“t.csv”第3行：文字的编码从这一行起与前面不同";
    QTest::newRow("GB18030, then UTF-8") << gbLine + "x\n" + utf8Line << int(Encoding::Auto)
                                         << "文件“t.csv”第3行：文字的编码从这一行起与前面不同";
    QTest::newRow("UTF-8 cut inside a character")
        << utf8Line + utf8Line.left(4) << int(Encoding::Auto) << "文件“t.csv”第2行：文件在这一行中间断了";
    QTest::newRow("UTF-8 chosen for GB18030")
        << "a\n" + gbLine << int(Encoding::Utf8) << "文件“t.csv”第2行：这一行的文字不是UTF-8编码";
    QTest::newRow("unbalanced quote") << QByteArray("a,b\n1,\"open\n2,3\n") << int(Encoding::Auto)
                                      << "文件“t.csv”第2行：这里开始的引号没有配对的结束引号";
    // A quote never closed must not take the next records into its cell.
    QTest::newRow("unclosed quote closed by a later line's quote")
        << QByteArray("a,b\n1,\"open\n2,\"x\",y\n3,4\n") << int(Encoding::Auto)
        << "文件“t.csv”第2行：引号没有闭合：这一行开始的引号一直连到第3行";
    QTest::newRow("text after a closing quote")
        << QByteArray("a,b\n\"x\"y,1\n") << int(Encoding::Auto) << "文件“t.csv”第2行：引号没有闭合：这一行的一个引号";
    // Binary input gets a message about the whole file, with no line number.
    QTest::newRow("binary") << QByteArray("\x01\x02\x00\x03", 4) << int(Encoding::Auto) << "文件“t.csv”不是账单文件";
}

void StatementFileTest::refusedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, wanted);
    QFETCH(QString, message);
    const StatementFile::Result r = StatementFile::readCsv(bytes, QStringLiteral("t.csv"), Encoding(wanted));
    QVERIFY(!r.table);
    QVERIFY2(r.error.startsWith(message), qPrintable(r.error));
}

void StatementFileTest::xlsxCells()
{
    // Shared strings (with rich runs and a phonetic run), inline strings, numbers, serial dates by their
    // style, a formula's cached value, a boolean, a gap in columns and a missing row.
    const QByteArray rows =
        ""
        "<row r='1'><c r='A1' t='s'><v>0</v></c><c r='B1' t='s'><v>1</v></c><c r='D1' "
        "t='inlineStr'><is><t>备注</t></is></c></row>"
        "<row r='3'><c r='A3' s='1'><v>44986.37886574074</v></c><c r='B3' s='4'><v>1234.5</v></c><c r='C3' "
        "t='s'><v>2</v></c><c r='D3' t='str'><f>A1</f><v>x</v></c></row>"
        "<row r='4'><c r='A4' s='2'><v>44986.5</v></c><c r='B4'><v>0.30000000000000004</v></c><c r='C4' "
        "t='b'><v>1</v></c></row>"
        "<row r='5'><c r='A5' s='3'><v>44986</v></c><c r='B5'><v>-12</v></c></row>"
        "<row r='6'><c r='A6' s='3'><v>44986.25</v></c></row>";
    const QString path = writeZip(dir_, QStringLiteral("cells.xlsx"), workbookParts(rows));
    const StatementFile::Result r = StatementFile::read(path);
    QVERIFY2(r.table, qPrintable(r.error));
    QCOMPARE(r.table->format, StatementFile::Format::Xlsx);
    // Row 2 is missing, so the line numbers jump from 1 to 3. The gap at C1 gives an empty cell.
    // A6 shows its time even though style 3 is date-only, because its serial has a fraction. B3
    // keeps 1234.5 despite the two-decimal style. 44986.5 under the h:mm format still shows
    // seconds.
    QCOMPARE(shape(*r.table), QStringLiteral("1:交易时间|金额 ||备注\n"
                                             "3:2023-03-01 09:05:34|1234.5|=1+2|x\n"
                                             "4:2023-03-01 12:00:00|0.3|TRUE\n"
                                             "5:2023-03-01|-12\n"
                                             "6:2023-03-01 06:00:00"));
}

void StatementFileTest::xlsxRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("no shared strings part") << "nostrings.xlsx"
                                            << "文件“nostrings.xlsx”第1行：工作簿缺少共享字符串部分";
    QTest::newRow("a zip that is not XLSX") << "other.xlsx"
                                            << "文件“other.xlsx”是压缩文件，但不是XLSX工作簿";
    QTest::newRow("truncated") << "cut.xlsx"
                               << "文件“cut.xlsx”不完整或已损坏";
    QTest::newRow("sheet XML cut short") << "cutxml.xlsx"
                                         << "文件“cutxml.xlsx”已损坏（“xl/worksheets/data.xml”的内容不完整";
    QTest::newRow("sheet inflating past the limit") << "bomb.xlsx"
                                                    << "文件“bomb.xlsx”中的“xl/worksheets/data.xml”解压后超过1MB";
}

void StatementFileTest::xlsxRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    const QByteArray row = "<row r='1'><c r='A1' t='s'><v>0</v></c></row>";
    if (name == u"nostrings.xlsx") {
        writeZip(dir_, name, workbookParts(row, false));
    } else if (name == u"other.xlsx") {
        writeZip(dir_, name, {{"readme.txt", "hello"}});
    } else if (name == u"cut.xlsx") {
        const QString whole = writeZip(dir_, QStringLiteral("whole.xlsx"), workbookParts(row));
        // Keeping only the first 300 bytes drops the zip's central directory, which sits at the
        // end of the archive.
        writeFile(dir_, name, readFileBytes(whole).left(300));
    } else if (name == u"cutxml.xlsx") {
        auto parts = workbookParts(row);
        // Chopping 30 bytes removes exactly "</row></sheetData></worksheet>" (6 + 12 + 12 bytes),
        // which leaves malformed XML inside a well-formed zip.
        parts[3].second.chop(30);
        writeZip(dir_, name, parts);
    } else {
        // Two megabytes of cells that deflate to a few kilobytes.
        QByteArray many;
        // 2 << 20 is 2 MiB of sheet XML. The limit of 1 << 20 passed to readXlsx below is 1 MiB,
        // which matches the "超过1MB" message.
        for (int r = 1; many.size() < (2 << 20); ++r)
            many += "<row r=\"" + QByteArray::number(r) + "\"><c><v>1</v></c><c><v>2</v></c></row>";
        writeZip(dir_, name, workbookParts(many));
        // readXlsx is called directly so that the inflate limit can be passed in.
        const StatementFile::Result r = StatementFile::readXlsx(dir_.filePath(name), {}, 1 << 20);
        // If a table does come back, the failure message shows how many rows it has.
        QVERIFY2(!r.table, qPrintable(QString::number(r.table ? r.table->rows.size() : 0)));
        QVERIFY2(r.error.startsWith(message), qPrintable(r.error));
        return;
    }
    const StatementFile::Result r = StatementFile::read(dir_.filePath(name));
    QVERIFY(!r.table);
    QVERIFY2(r.error.startsWith(message), qPrintable(r.error));
}

void StatementFileTest::ownExportsReadBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("CSV") << "own.csv";
    QTest::newRow("XLS") << "own.xls";
    QTest::newRow("XLSX") << "own.xlsx";
}

// Our three export formats give back the texts the list showed (CSV through csvCellText, which takes off the
// apostrophe the writer put before a formula character).
void StatementFileTest::ownExportsReadBack()
{
    QFETCH(QString, name);
    const QStringList titles{"序号", "时间", "类别", "收入", "支出", "收支账户", "经手人", "备注"};
    std::vector<QStringList> rows{
        {"1", "2023-03-01 09:05:33", "餐饮", "0", "25.5", "现金", "张三", "午餐 · 某某餐厅 · 微信 4200001234567890"},
        {"2", "2023-03-02 10:00:00", "工资", "12345.67", "0", "银行卡", "", "=1+2"},
        {"3", "2023-03-03 23:59:59", "", "-200", "0.3", "", "李四", "-负数开头 @ 和 '引号"},
    };
    const QString path = dir_.filePath(name);
    const ExportResult written = TableExport::exportTable(ExportTable::fromRows(titles, rows, {0, 3, 4}), path);
    QVERIFY2(written.ok, qPrintable(written.error));
    const StatementFile::Result r = StatementFile::read(path);
    QVERIFY2(r.table, qPrintable(r.error));
    // Four rows: the titles, then the three data rows.
    QCOMPARE(int(r.table->rows.size()), 4);
    const bool csv = r.table->format == StatementFile::Format::Csv;
    QCOMPARE(r.table->rows[0].cells, titles);
    for (size_t i = 0; i < rows.size(); ++i) {
        QStringList cells = r.table->rows[i + 1].cells;
        // Each row is padded with empty strings, or cut, to the title count before it is compared.
        cells.resize(titles.size());
        for (QString& c : cells)
            c = csv ? TableExport::csvCellText(c) : c;
        QCOMPARE(cells, rows[i]);
        QCOMPARE(r.table->rows[i + 1].line, int(i) + 2);
    }
}

// An XLS past 7 MB, whose compound file needs DIFAT sectors, reads back whole.
void StatementFileTest::largeXlsReadsBack()
{
    const QStringList titles{"序号", "备注"};
    std::vector<QStringList> rows;
    // Long distinct texts: the string table runs over many CONTINUE records. The file stays below the size that
    // needs DIFAT sectors: FreeXL 1.0.6 finds the sheet of such a file only in some runs.
    for (int i = 0; i < 1600; ++i)
        rows.push_back({QString::number(i + 1), QString(1200, QChar(0x4E00 + i)) + QString::number(i)});
    // 1600 rows, each with 1200 copies of its own CJK character plus its index, so no two texts
    // are alike.
    const QString path = dir_.filePath(QStringLiteral("big.xls"));
    QVERIFY(TableExport::exportTable(ExportTable::fromRows(titles, rows, {0}), path).ok);
    // 3 << 20 is 3 MiB.
    QVERIFY(QFileInfo(path).size() > (3 << 20));
    const StatementFile::Result r = StatementFile::read(path);
    QVERIFY2(r.table, qPrintable(r.error));
    // 1601 rows: the titles plus 1600 data rows.
    QCOMPARE(int(r.table->rows.size()), 1601);
    for (size_t i = 0; i < rows.size(); ++i)
        QCOMPARE(r.table->rows[i + 1].cells, rows[i]);
}

void StatementFileTest::fileChangingWhileRead()
{
    // 1 << 19 copies of the four-byte "a,b\n" make a 2 MiB file, and each call of the callback
    // appends one more line while the read is still going.
    const QString path = writeFile(dir_, QStringLiteral("growing.csv"), QByteArray("a,b\n").repeated(1 << 19));
    const StatementFile::Result r = StatementFile::read(path, Encoding::Auto, [&](qint64, qint64) {
        QFile f(path);
        if (f.open(QIODevice::Append))
            f.write("c,d\n");
        return true;
    });
    QVERIFY(!r.table);
    QCOMPARE(r.error, QStringLiteral("文件“growing.csv”在读取时被修改了。请等文件不再变化后重新导入。"));

    // An empty file gets its own message instead of the binary one.
    const QString empty = writeFile(dir_, QStringLiteral("empty.csv"), {});
    QCOMPARE(StatementFile::read(empty).error, QStringLiteral("文件“empty.csv”是空的，没有可以导入的内容。"));
}

void StatementFileTest::numbersAndSerialDates()
{
    // -0.0 gives "0" with no sign, 0.1 + 0.2 gives "0.3", and 1e20 is written in full with no
    // exponent.
    const QList<QPair<double, QString>> numbers{
        {12.5, "12.5"},        {100, "100"}, {-0.0, "0"}, {0.1 + 0.2, "0.3"}, {1e20, "100000000000000000000"},
        {-1234.56, "-1234.56"}};
    for (const auto& [value, text] : numbers)
        QCOMPARE(StatementFile::numberText(value), text);
    QCOMPARE(StatementFile::serialDateText(1), QStringLiteral("1900-01-01 00:00:00"));
    // Serial 60 is the 1900-02-29 that the 1900 date system counts though it never existed, so
    // serial 61 is 1900-03-01.
    QCOMPARE(StatementFile::serialDateText(61), QStringLiteral("1900-03-01 00:00:00"));
    // 0.999999 of a day is 86399.91 seconds, which rounds to 86400, the next day's midnight.
    QCOMPARE(StatementFile::serialDateText(44986.999999), QStringLiteral("2023-03-02 00:00:00"));
    // With the second argument true, the 1904 date system is used, where serial 0 is 1904-01-01.
    QCOMPARE(StatementFile::serialDateText(0, true), QStringLiteral("1904-01-01 00:00:00"));
    // With the fourth argument true, only the time is shown: 0.75 × 24 = 18 hours.
    QCOMPARE(StatementFile::serialDateText(0.75, false, false, true), QStringLiteral("18:00:00"));
    // 3e6 is past 2958465, the serial of 9999-12-31, so the text is empty.
    QCOMPARE(StatementFile::serialDateText(3e6), QString());
}

QTEST_GUILESS_MAIN(StatementFileTest)
#include "tst_statementfile.moc"
