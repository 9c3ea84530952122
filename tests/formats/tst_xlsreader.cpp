#include "formats/StatementFile.h"
#include "formats/TableExport.h"
#include "formats/XlsReader.h"
#include "support/BiffFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <freexl.h>

namespace {

const QString Broken = QStringLiteral("不是有效的XLS工作簿，或者已损坏、不完整，无法导入。");

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

std::vector<QStringList> cellsOf(const StatementFile::Table& table)
{
    std::vector<QStringList> out;
    for (const StatementFile::Row& row : table.rows) {
        if (row.line != int(out.size()) + 1)
            qFatal("row %d out of order", row.line);
        out.push_back(row.cells);
    }
    return out;
}

// Rows padded to the same width, so that trimmed and untrimmed rows compare.
std::vector<QStringList> padded(std::vector<QStringList> rows, int width)
{
    for (QStringList& r : rows)
        r.resize(width);
    return rows;
}

}  // namespace

class XlsReaderTest : public QObject {
    Q_OBJECT
private slots:
    void bankWorkbookImports_data();
    void bankWorkbookImports();
    void continuedStringsRead();
    void passwordRefused();
    void ownWorkbookReadsAlikeThroughBothPaths();
    void damagedFilesRefused_data();
    void damagedFilesRefused();

private:
    QTemporaryDir dir_;
};

void XlsReaderTest::bankWorkbookImports_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("freeXl");
    using BiffFixture::Layout;
    QTest::newRow("empty type-0 record") << BiffFixture::bankWorkbook(Layout::Sectors, true) << "0 sheets";
    // FreeXL reads a small workbook from the start of the mini stream, here the summary's bytes.
    QTest::newRow("summary first in the mini stream")
        << BiffFixture::bankWorkbook(Layout::AfterSummary, false) << "opened without a handle";
    // FreeXL looks for the workbook among the first directory entries only.
    QTest::newRow("workbook past the fourth entry")
        << BiffFixture::bankWorkbook(Layout::PastFourthEntry, false)
        << QStringLiteral("not opened: %1").arg(FREEXL_BIFF_WORKBOOK_NOT_FOUND);
}

// Where FreeXL reads no sheet of the bank's workbook, import reads its cells all the same.
void XlsReaderTest::bankWorkbookImports()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, freeXl);
    const QString path = writeFile(dir_, QStringLiteral("bank.xls"), file);
    const void* handle = nullptr;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &handle);
    unsigned int sheets = 0;
    if (opened == FREEXL_OK && handle) {
        freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
        freexl_close(handle);
    }
    QCOMPARE(opened != FREEXL_OK ? QStringLiteral("not opened: %1").arg(opened)
             : handle            ? QStringLiteral("%1 sheets").arg(sheets)
                                 : QStringLiteral("opened without a handle"),
             freeXl);

    const StatementFile::Result r = StatementFile::read(path);
    QVERIFY2(r.table, qPrintable(r.error));
    QCOMPARE(r.table->format, StatementFile::Format::Xls);
    QCOMPARE(padded(cellsOf(*r.table), 9), BiffFixture::bankCells());
    for (const QStringList& row : cellsOf(*r.table))
        QVERIFY(row.isEmpty() || !row.back().isEmpty());
}

// Shared strings longer than a record run on in CONTINUE records, a piece narrow and the next wide.
void XlsReaderTest::continuedStringsRead()
{
    const QStringList strings{QString(9000, u'a') + QString(3000, u'账'), QString(5000, u'松'), QStringLiteral("b"),
                              QString()};
    QByteArray cells;
    for (int i = 0; i < strings.size(); ++i)
        cells += BiffFixture::record(0x00FD, BiffFixture::Body().u16(0).u16(quint16(i)).u16(15).u32(quint32(i)));
    const QByteArray file = BiffFixture::compoundFile(
        BiffFixture::workbookStream(BiffFixture::excel2007GlobalsHead(), strings, {{QStringLiteral("sheet"), cells}}));
    const XlsReader::Workbook own = XlsReader::read(file, StatementFile::MaxCells);
    QCOMPARE(own.status, XlsReader::Status::Ok);
    QCOMPARE(own.sheets.size(), size_t(1));
    QCOMPARE(padded(own.sheets[0].rows, 4)[0], strings);
}

// A workbook with a password (FILEPASS after the BOF) is refused by our reader as by FreeXL.
void XlsReaderTest::passwordRefused()
{
    QByteArray head = BiffFixture::excel2007GlobalsHead() + BiffFixture::record(0x0000, {});
    head.insert(20, BiffFixture::record(0x002F, BiffFixture::Body().u16(1).u16(1).u16(1).bytes(QByteArray(48, 'x'))));
    const QByteArray cell = BiffFixture::record(0x0203, BiffFixture::Body().u16(0).u16(0).u16(15).f64(1));
    const QByteArray file =
        BiffFixture::compoundFile(BiffFixture::workbookStream(head, {}, {{QStringLiteral("sheet"), cell}}));
    QCOMPARE(XlsReader::read(file, StatementFile::MaxCells).status, XlsReader::Status::Encrypted);
    const StatementFile::Result r = StatementFile::read(writeFile(dir_, QStringLiteral("password.xls"), file));
    QVERIFY(!r.table);
    QCOMPARE(r.error, QStringLiteral("文件“password.xls”设有密码，无法读取。请在表格程序中去掉密码后再导入。"));
}

// What our writer writes, FreeXL and our reader read to the same cells.
void XlsReaderTest::ownWorkbookReadsAlikeThroughBothPaths()
{
    const QStringList titles{"序号", "时间", "金额", "备注"};
    std::vector<QStringList> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back({QString::number(i + 1), QStringLiteral("2023-03-01 09:05:33"), QString::number(i * 1.25 - 7),
                        i % 7 ? QStringLiteral("备注%1 · Ünïcode").arg(i) : QString()});
    const QString path = dir_.filePath(QStringLiteral("own.xls"));
    QVERIFY(TableExport::exportTable(ExportTable::fromRows(titles, rows, {0, 2}), path).ok);
    const StatementFile::Result viaFreeXl = StatementFile::read(path);
    QVERIFY2(viaFreeXl.table, qPrintable(viaFreeXl.error));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const XlsReader::Workbook own = XlsReader::read(f.readAll(), StatementFile::MaxCells);
    QCOMPARE(own.status, XlsReader::Status::Ok);
    QCOMPARE(own.sheets.size(), size_t(1));
    std::vector<QStringList> ownRows = own.sheets[0].rows;
    while (!ownRows.empty() && ownRows.back().isEmpty())
        ownRows.pop_back();
    QCOMPARE(padded(ownRows, 4), padded(cellsOf(*viaFreeXl.table), 4));
    QCOMPARE(ownRows.size(), rows.size() + 1);
}

void XlsReaderTest::damagedFilesRefused_data()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("flip");  // a byte of the stream changed, or -1
    const int size = int(BiffFixture::bankWorkbook().size());
    for (int cut : {8, 511, 512, 513, 1024, 2048, 3000, 4095, 4096, 4608, size - 513, size - 1})
        QTest::addRow("cut at %d", cut) << cut << -1;
    // Record lengths, the sheet's offset and the string count made to point past the end.
    for (int flip : {2, 3, 6, 150, 900, 1700, 2500, 3500})
        QTest::addRow("byte %d changed", flip) << size << flip;
}

// A cut or changed file is refused with the message for a broken workbook, or read, but never read past its
// end (the address sanitizer build checks that).
void XlsReaderTest::damagedFilesRefused()
{
    QFETCH(int, cut);
    QFETCH(int, flip);
    QByteArray bytes = BiffFixture::bankWorkbook().left(cut);
    if (flip >= 0)
        bytes[512 + flip] = char(0xFF);  // the stream begins at sector 0, after the header
    const XlsReader::Workbook own = XlsReader::read(bytes, StatementFile::MaxCells);
    if (flip < 0)
        QCOMPARE(own.status, XlsReader::Status::Broken);
    const QString path = writeFile(dir_, QStringLiteral("damaged.xls"), bytes);
    const StatementFile::Result r = StatementFile::read(path);
    if (flip < 0) {
        QVERIFY(!r.table);
        QCOMPARE(r.error, QStringLiteral("文件“damaged.xls”") + Broken);
    } else {
        QVERIFY(r.table || r.error == QStringLiteral("文件“damaged.xls”") + Broken);
    }
}

QTEST_GUILESS_MAIN(XlsReaderTest)
#include "tst_xlsreader.moc"
