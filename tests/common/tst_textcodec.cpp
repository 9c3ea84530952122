/*
 * Checks that GB18030 conversion either gives exact bytes or reports that it cannot. It also
 * checks that the writers built on that conversion refuse such text, report
 * TextCodec::conversionError or the system's reason, and leave any existing file as it was; those
 * writers are the INI file, the option lists, the table export and the atomic file write. The
 * conversion test is data-driven. The writer tests share LoneSurrogate and first fill each target
 * with known bytes through writeBytes, so the untouched file can be compared afterwards. The
 * size-limit test runs only on Unix.
 */
#include "common/OptionLists.h"
#include "common/TextCodec.h"
#include "formats/TableExport.h"
#include "storage/IniFile.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Half of a surrogate pair: a QString can hold it, no encoding can write it.
const QString LoneSurrogate = QStringLiteral("早餐") + QChar(char16_t(0xD83D)) + QStringLiteral("午餐");

// Fills a file with exact bytes; qFatal ends the whole run on failure, since every later
// comparison relies on the file holding these bytes.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as a failure, as well as a failed open.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

}  // namespace

class TextCodecTest : public QObject {
    Q_OBJECT
private slots:
    void convertsOrSaysItCannot_data();
    void convertsOrSaysItCannot();
    void writersReportAFailedConversion();
    void aWriteCutShortKeepsTheOldFile();
};

void TextCodecTest::convertsOrSaysItCannot_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<QByteArray>("bytes");
    // Each row gives the input, whether toGb18030 should succeed and, on success, the exact bytes
    // expected; the bytes column is ignored when converts is false.
    QTest::newRow("gbk") << QStringLiteral("工资") << true << QByteArray::fromHex("b9a4d7ca");
    // GB18030 covers all of Unicode, so characters outside GBK still convert, only to longer byte
    // sequences.
    QTest::newRow("beyond gbk") << QStringLiteral("😀€") << true << QByteArray::fromHex("9439fc36a2e3");
    // A null QString converts to an empty QByteArray rather than failing.
    QTest::newRow("empty") << QString() << true << QByteArray();
    QTest::newRow("lone high surrogate") << LoneSurrogate << false << QByteArray();
    // A low surrogate with nothing before it, as the last unit of the string, must fail just as a
    // lone high one inside the text does.
    QTest::newRow("lone low surrogate at the end") << QString(QChar(char16_t(0xDE00))) << false << QByteArray();
}

void TextCodecTest::convertsOrSaysItCannot()
{
    QFETCH(QString, text);
    QFETCH(bool, converts);
    QFETCH(QByteArray, bytes);
    const std::optional<QByteArray> out = TextCodec::toGb18030(text);
    QCOMPARE(out.has_value(), converts);
    if (converts)
        QCOMPARE(*out, bytes);
    // joinCrlf fails exactly when one of its lines fails; the convertible first line shows that
    // one good line does not rescue the call.
    QCOMPARE(TextCodec::joinCrlf({QStringLiteral("甲"), text}).has_value(), converts);
}

// Every writer of GB18030 files refuses text it cannot convert, says so, and leaves the old file as it was.
void TextCodecTest::writersReportAFailedConversion()
{
    QTemporaryDir dir;
    const QByteArray old("[old]\r\nkey=value\r\n");

    const QString ini = dir.filePath(QStringLiteral("set.ini"));
    writeBytes(ini, old);
    IniFile settings;
    settings.setValue(QStringLiteral("松果记账本"), QStringLiteral("账本"), LoneSurrogate);
    QString error;
    QVERIFY(!settings.save(ini, &error));
    QCOMPARE(error, TextCodec::conversionError());
    // The save failed before touching the file, so the seeded bytes are still there.
    QCOMPARE(readFileBytes(ini), old);
    QBuffer iniBuffer;
    iniBuffer.open(QIODevice::WriteOnly);
    QVERIFY(!settings.write(iniBuffer));
    // Writing to a device refuses as well and writes no partial prefix: the buffer stays empty.
    QCOMPARE(iniBuffer.data(), QByteArray());

    const QString list = OptionLists::filePath(dir.path(), OptionLists::List::Note);
    writeBytes(list, old);
    error.clear();
    QVERIFY(!OptionLists::writeText(dir.path(), OptionLists::List::Note, LoneSurrogate, &error));
    QCOMPARE(error, TextCodec::conversionError());
    QCOMPARE(readFileBytes(list), old);
    QBuffer listBuffer;
    listBuffer.open(QIODevice::WriteOnly);
    QVERIFY(!OptionLists::writeText(listBuffer, LoneSurrogate));

    // The export names the cell, and nothing replaces the old file.
    const QString csv = dir.filePath(QStringLiteral("账目.csv"));
    writeBytes(csv, old);
    const ExportTable table = ExportTable::fromRows(
        {QStringLiteral("序号"), QStringLiteral("备注")},
        {{QStringLiteral("1"), QStringLiteral("早餐")}, {QStringLiteral("2"), LoneSurrogate}}, {0});
    // One good row comes first, so the failure is found part way through the rows, after writing
    // could have begun.
    const ExportResult result = TableExport::exportTable(table, csv);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("第2行“备注”列的文字中有不完整的字符，无法写成CSV表格。"));
    QCOMPARE(readFileBytes(csv), old);
    // Only the three seeded files remain, so none of the three failed writes left a temporary or
    // partial file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// A disk that fills up part way through a settings file: the save fails with the system's reason and the old
// file stays whole (a buffered QSaveFile would commit the cut file and call it success).
void TextCodecTest::aWriteCutShortKeepsTheOldFile()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("收支类别.lq"));
    const QByteArray old("old list\r\n");
    writeBytes(path, old);
    const QByteArray bytes(12000, 'x');
    QString error;
    bool saved = true;
    {
        // The 8192-byte limit lies below the 12000 bytes written, and it lives only in this block,
        // so the retry below runs without it.
        FileSizeLimit limit(8192);
        saved = TextCodec::writeFileAtomically(path, bytes, &error);
    }
    QVERIFY(!saved);
    QVERIFY2(error.contains(FileSizeLimit::reason()), qPrintable(error));
    QCOMPARE(readFileBytes(path), old);
    // The temporary file of the cut-short write is gone: only the target is left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("收支类别.lq")});
    // The same bytes now write whole, so the earlier failure came from the limit alone.
    QVERIFY(TextCodec::writeFileAtomically(path, bytes, &error));
    QCOMPARE(readFileBytes(path), bytes);
#else
    QSKIP("needs a file size limit");
#endif
}

QTEST_GUILESS_MAIN(TextCodecTest)
#include "tst_textcodec.moc"
