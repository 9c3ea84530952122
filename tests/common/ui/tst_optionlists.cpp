/*
 * Tests OptionLists, which reads and writes one text file per List in a data directory, and the
 * editor dialog opened by editOptionList. read returns the trimmed, non-blank lines in file order.
 * readText returns the decoded text with CRLF turned into LF. writeText encodes to GB18030 with
 * CRLF line ends and replaces the file whole, and its QIODevice overload yields the same bytes.
 * The dialog loads its list in the background and stays read-only until it is loaded. Saving
 * writes the file, adds one log_sorali row, informs through the prompter and emits saved. A failed
 * save only warns.
 */
#include "common/OptionLists.h"
#include "common/ui/ListEditorDialog.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QThreadPool>

using OptionLists::List;
// Needed so that QTest::addColumn<List> and QFETCH can carry the enum in data rows.
Q_DECLARE_METATYPE(OptionLists::List)

namespace {

// A failed QVERIFY here only returns from this helper, not from the calling test. The QFile closes
// at scope end, so the bytes are on disk before anything reads them.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Joins name, nl and userid with '|' for each row, in id order, so an empty nl shows as "||". The
// callback returns true to keep the query going.
QStringList logRows(TestEnv& env)
{
    QStringList out;
    env.ctx->logDb.query(QStringLiteral("SELECT name, nl, userid FROM log_sorali ORDER BY id"), {}, [&](const Row& r) {
        out << r.text("name") + QLatin1Char('|') + r.text("nl") + QLatin1Char('|') +
                   QString::number(r.integer("userid"));
        return true;
    });
    return out;
}

}  // namespace

class OptionListsTest : public QObject {
    Q_OBJECT
private slots:
    void readsFileBytes_data();
    void readsFileBytes();
    void writesGb18030WithCrlf_data();
    void writesGb18030WithCrlf();
    void unwritableFileIsReported();

    void editorShowsTheList_data();
    void editorShowsTheList();
    void editorSaveWritesLogsAndTells_data();
    void editorSaveWritesLogsAndTells();
    void editorSaveFailureWarnsAndLogsNothing();
    void longListOpensWithoutWaitingAndNeverSavesHalf();
};

void OptionListsTest::readsFileBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");

    // 餐饮, 工资 in GBK as another program writes them.
    QTest::newRow("gbk crlf") << QByteArray::fromHex("b2cdd2fb0d0ab9a4d7ca") << QStringList{u"餐饮"_qs, u"工资"_qs}
                              << u"餐饮\n工资"_qs;
    // With LF endings and a trailing line end, readText keeps that final "\n" while read yields no
    // extra item.
    QTest::newRow("lf only") << QByteArray::fromHex("b2cdd2fb0ab9a4d7ca0a") << QStringList{u"餐饮"_qs, u"工资"_qs}
                             << u"餐饮\n工资\n"_qs;
    // read drops blank and whitespace-only lines and trims items. readText keeps every blank and
    // tab as written and only turns CRLF into LF.
    QTest::newRow("blank lines and blanks skipped")
        << QByteArray::fromHex("0d0a2020b2cdd2fb200d0a0d0a092009b9a4d7ca0d0a") << QStringList{u"餐饮"_qs, u"工资"_qs}
        << u"\n  餐饮 \n\n\t \t工资\n"_qs;
    // Repeated items are not merged or reordered.
    QTest::newRow("duplicates kept in file order")
        << QByteArray::fromHex("b9a4d7ca0d0ab2cdd2fb0d0ab9a4d7ca") << QStringList{u"工资"_qs, u"餐饮"_qs, u"工资"_qs}
        << u"工资\n餐饮\n工资"_qs;
    QTest::newRow("beyond gbk") << QByteArray::fromHex("9439fc36d4e7b2cd") << QStringList{u"😀早餐"_qs} << u"😀早餐"_qs;
    // An empty file gives an empty list and a null QString.
    QTest::newRow("empty file") << QByteArray("") << QStringList{} << QString();
}

void OptionListsTest::readsFileBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QTemporaryDir dir;
    // Only the Account file is written, so the Category checks below cover a list whose file is
    // missing.
    writeBytes(OptionLists::filePath(dir.path(), List::Account), bytes);

    QCOMPARE(OptionLists::read(dir.path(), List::Account), items);
    QCOMPARE(OptionLists::readText(dir.path(), List::Account), text);
    // Other lists have no file: empty.
    QCOMPARE(OptionLists::read(dir.path(), List::Category), QStringList());
    QCOMPARE(OptionLists::readText(dir.path(), List::Category), QString());
}

void OptionListsTest::writesGb18030WithCrlf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("two items") << u"餐饮\n交通"_qs << QByteArray::fromHex("b2cdd2fb0d0abdbbcda8");
    QTest::newRow("trailing line end kept") << u"奖金\n"_qs << QByteArray::fromHex("bdb1bdf00d0a");
    // A CRLF already in the text is written once, not expanded to CR CR LF.
    QTest::newRow("crlf not doubled") << u"奖金\r\n工资"_qs << QByteArray::fromHex("bdb1bdf00d0ab9a4d7ca");
    QTest::newRow("beyond gbk") << u"😀\n€"_qs << QByteArray::fromHex("9439fc360d0aa2e3");
    // Empty text produces an empty file.
    QTest::newRow("empty") << QString() << QByteArray();
}

void OptionListsTest::writesGb18030WithCrlf()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = OptionLists::filePath(dir.path(), List::Note);
    // The old content is longer than every expected result, so matching bytes prove the file was
    // truncated rather than overwritten in place.
    writeBytes(path, "an older and longer list that must be replaced whole");

    QVERIFY(OptionLists::writeText(dir.path(), List::Note, text));
    QCOMPARE(readFileBytes(path), bytes);
    // readText hands back LF endings, so the expectation is the typed text with CRLF normalised.
    QCOMPARE(OptionLists::readText(dir.path(), List::Note), QString(text).replace(u"\r\n"_qs, u"\n"_qs));

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The device overload must produce exactly the same bytes as the file overload.
    QVERIFY(OptionLists::writeText(buffer, text));
    QCOMPARE(buffer.data(), bytes);
}

void OptionListsTest::unwritableFileIsReported()
{
    QTemporaryDir dir;
    // A directory sitting at the list's file path (name plus ".lq") makes opening for writing
    // fail, and writeText must then return false and fill error.
    QVERIFY(QDir(dir.path()).mkdir(OptionLists::name(List::Handler) + u".lq"_qs));
    QString error;
    QVERIFY(!OptionLists::writeText(dir.path(), List::Handler, u"张三"_qs, &error));
    QVERIFY(!error.isEmpty());
}

void OptionListsTest::editorShowsTheList_data()
{
    QTest::addColumn<List>("list");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");

    QTest::newRow("categories") << List::Category << QByteArray::fromHex("b2cdd2fb0d0ab9a4d7ca") << u"管理收支类别"_qs
                                << u"餐饮\n工资"_qs;
    QTest::newRow("accounts, no file yet") << List::Account << QByteArray() << u"管理收支账户"_qs << QString();
    // The editor shows readText's text, so the blank line between A and B stays, unlike in read.
    QTest::newRow("handlers") << List::Handler << QByteArray("A\r\n\r\nB") << u"管理经手人"_qs << u"A\n\nB"_qs;
    QTest::newRow("notes") << List::Note << QByteArray::fromHex("d4e7b2cd") << u"管理备注"_qs << u"早餐"_qs;
}

void OptionListsTest::editorShowsTheList()
{
    QFETCH(List, list);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    TestEnv env;
    if (!bytes.isEmpty())
        writeBytes(OptionLists::filePath(env.ctx->dataDir, list), bytes);

    QPointer<ListEditorDialog> dialog = editOptionList(*env.ctx, nullptr, list);
    QVERIFY(dialog->isVisible());
    // Loading finishes asynchronously, so QTRY_VERIFY spins the event loop until it does.
    QTRY_VERIFY(dialog->isLoaded());
    QCOMPARE(dialog->windowTitle(), caption);
    QCOMPARE(dialog->size(), QSize(300, 452));
    // Children are found by objectName, so these names are part of what the tests depend on.
    QCOMPARE(dialog->findChild<QLabel*>(u"透明标签1"_qs)->text(), u"一行一个："_qs);
    QCOMPARE(dialog->findChild<QPushButton*>(u"按钮1"_qs)->text(), u"保存"_qs);
    auto* edit = dialog->findChild<QPlainTextEdit*>(u"编辑框1"_qs);
    QCOMPARE(edit->toPlainText(), text);
    QCOMPARE(edit->geometry(), QRect(2, 31, 290, 336));
    // Opening never creates the file.
    QCOMPARE(QFile::exists(OptionLists::filePath(env.ctx->dataDir, list)), !bytes.isEmpty());

    dialog->close();
    QTRY_VERIFY(dialog.isNull());
}

void OptionListsTest::editorSaveWritesLogsAndTells_data()
{
    QTest::addColumn<List>("list");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logItem");
    QTest::addColumn<QString>("message");

    QTest::newRow("new category file") << List::Category << u"餐饮\n交通"_qs
                                       << QByteArray::fromHex("b2cdd2fb0d0abdbbcda8") << u"编辑收支类别"_qs
                                       << u"保存收支类别成功！"_qs;
    QTest::newRow("accounts") << List::Account << u"现金"_qs << QByteArray::fromHex("cfd6bdf0") << u"编辑收支账户"_qs
                              << u"保存收支账户成功！"_qs;
    QTest::newRow("emptied handlers") << List::Handler << QString() << QByteArray() << u"编辑经手人"_qs
                                      << u"保存经手人成功！"_qs;
    QTest::newRow("notes") << List::Note << u"早餐\n"_qs << QByteArray::fromHex("d4e7b2cd0d0a") << u"编辑备注"_qs
                           << u"保存备注成功！"_qs;
}

void OptionListsTest::editorSaveWritesLogsAndTells()
{
    QFETCH(List, list);
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logItem);
    QFETCH(QString, message);
    TestEnv env;
    // Logging is enabled and a book is logged in, so the log row's userid must equal book.
    env.ctx->log.setEnabled(true);
    const qint64 book = env.addBook(u"家庭"_qs);
    env.login(book, u"家庭"_qs);
    // The emptied list had items before.
    if (typed.isEmpty())
        writeBytes(OptionLists::filePath(env.ctx->dataDir, list), "X\r\nY");

    ListEditorDialog* dialog = editOptionList(*env.ctx, nullptr, list);
    QSignalSpy saved(dialog, &ListEditorDialog::saved);
    QTRY_VERIFY(dialog->isLoaded());
    dialog->findChild<QPlainTextEdit*>(u"编辑框1"_qs)->setPlainText(typed);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"按钮1"_qs), Qt::LeftButton);

    QCOMPARE(readFileBytes(OptionLists::filePath(env.ctx->dataDir, list)), bytes);
    QVERIFY(QFile::exists(OptionLists::filePath(env.ctx->dataDir, list)));
    // Exactly one row is logged: the edit label, an empty nl and the book id.
    QCOMPARE(logRows(env), QStringList{logItem + u"||"_qs + QString::number(book)});
    QCOMPARE(env.prompter.messages.size(), size_t(1));
    QCOMPARE(env.prompter.messages[0].kind, u"inform"_qs);
    QCOMPARE(env.prompter.lastTitle(), Titles::Success);
    QCOMPARE(env.prompter.lastText(), message);
    QCOMPARE(saved.count(), 1);
    // A successful save keeps the dialog open.
    QVERIFY(dialog->isVisible());
    delete dialog;
}

void OptionListsTest::editorSaveFailureWarnsAndLogsNothing()
{
    TestEnv env;
    env.ctx->log.setEnabled(true);
    env.login(env.addBook(u"家庭"_qs), u"家庭"_qs);
    // A directory at the category file's path makes the save fail.
    QVERIFY(QDir(env.ctx->dataDir).mkdir(u"收支类别.lq"_qs));

    ListEditorDialog* dialog = editOptionList(*env.ctx, nullptr, List::Category);
    QSignalSpy saved(dialog, &ListEditorDialog::saved);
    QTRY_VERIFY(dialog->isLoaded());
    dialog->findChild<QPlainTextEdit*>(u"编辑框1"_qs)->setPlainText(u"餐饮"_qs);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"按钮1"_qs), Qt::LeftButton);

    // The warning is the only prompt shown, and no success message follows.
    QCOMPARE(env.prompter.texts(), QStringList{u"保存收支类别失败！请检查文件是否可以写入。"_qs});
    QCOMPARE(env.prompter.lastTitle(), Titles::Warning);
    QCOMPARE(logRows(env), QStringList());
    QCOMPARE(saved.count(), 0);
    QVERIFY(dialog->isVisible());
    delete dialog;
}

void OptionListsTest::longListOpensWithoutWaitingAndNeverSavesHalf()
{
    TestEnv env;
    env.ctx->log.setEnabled(true);
    env.login(env.addBook(u"家庭"_qs), u"家庭"_qs);
    QString text;
    // Each of the 60000 lines ends in '\n', so the editor holds 60001 blocks, the last one empty.
    for (int i = 0; i < 60000; ++i)
        text += u"类别"_qs + QString::number(i) + u'\n';
    QVERIFY(OptionLists::writeText(env.ctx->dataDir, List::Category, text));
    // The bytes from writeText are the reference that the dialog's save must reproduce exactly.
    const QByteArray bytes = readFileBytes(OptionLists::filePath(env.ctx->dataDir, List::Category));

    ListEditorDialog* dialog = editOptionList(*env.ctx, nullptr, List::Category);
    QSignalSpy loaded(dialog, &ListEditorDialog::loaded);
    auto* edit = dialog->findChild<QPlainTextEdit*>(u"编辑框1"_qs);
    auto* button = dialog->findChild<QPushButton*>(u"按钮1"_qs);
    // Until the whole list is in the box, it can be neither typed into nor saved.
    if (!dialog->isLoaded()) {
        QVERIFY(edit->isReadOnly());
        QVERIFY(!button->isEnabled());
        // save refuses silently while loading and shows no prompt.
        QVERIFY(!dialog->save());
        QCOMPARE(env.prompter.texts(), QStringList());
    }
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isLoaded(), 30000);
    QVERIFY(!edit->isReadOnly());
    QVERIFY(button->isEnabled());
    QCOMPARE(edit->document()->blockCount(), 60001);
    QCOMPARE(edit->toPlainText(), text);
    // Saving the unchanged list must give the same bytes, so no lines were lost or added.
    QVERIFY(dialog->save());
    QCOMPARE(readFileBytes(OptionLists::filePath(env.ctx->dataDir, List::Category)), bytes);
    delete dialog;

    // Closed before the list arrived: the list read in the background goes with it.
    delete editOptionList(*env.ctx, nullptr, List::Category);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_MAIN(OptionListsTest)
#include "tst_optionlists.moc"
