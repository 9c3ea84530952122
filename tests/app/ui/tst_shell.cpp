#include "app/Backup.h"
#include "app/ui/ClosePrompt.h"
#include "app/ui/Shell.h"
#include "common/WebAddresses.h"
#include "storage/TextCodec.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(CloseChoice)
Q_DECLARE_METATYPE(CloseAnswer)

namespace {

const QString BookName = QStringLiteral("家庭");

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A started program with the operation log on; its close prompt answers from env.dialogs.
struct Session {
    TestEnv env{false};
    Shell shell{*env.ctx};
    QSignalSpy ended{&shell, &Shell::ended};
    QSignalSpy loggedIn{&shell, &Shell::loggedIn};
    qint64 bookId = 0;

    int asked() const { return int(env.dialogs.calls.count(QStringLiteral("askClose"))); }

    // Logs in to a new book through the start window's signal; stored settings are written first, as a
    // book that had saved them would have.
    MainWindow* logIn(const AccountSettings* stored = nullptr)
    {
        if (!shell.start())
            qFatal("start-up failed: %s", qPrintable(env.ctx->startError));
        env.ctx->log.setEnabled(true);
        bookId = env.addBook(BookName);
        if (stored)
            AccountSettings::write(env.ctx->accountDb, bookId, *stored);
        env.login(bookId, BookName);
        emit shell.startWindow()->loggedIn();
        return shell.mainWindow();
    }

    int logCount(const QString& item)
    {
        return env.count(env.ctx->logDb, QStringLiteral("SELECT COUNT(*) AS n FROM log_sorali WHERE name = ?"), {item});
    }
    int settingsRows()
    {
        return env.count(env.ctx->accountDb, QStringLiteral("SELECT COUNT(*) AS n FROM sorali_set WHERE userid = ?"),
                         {bookId});
    }
    QString path(const QString& relative) const { return env.root() + QLatin1Char('/') + relative; }
};

bool minimisedOrInTray(QWidget* w)
{
    return w->isMinimized() || w->isHidden();
}

}  // namespace

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void startUpPreparesTheDataFolderAndShowsTheStartWindow();
    void openFailureWarnsAndStops();
    void closingTheStartWindowEndsWithoutLogOrBackup();
    void loginPutsTheStartWindowAway();
    void closeRequest_data();
    void closeRequest();
    void exitFromTheMenuClosesWithoutAsking();
    void exitBackup_data();
    void exitBackup();
    void exitsNeverOverwriteABackup_data();
    void exitsNeverOverwriteABackup();
    void restoreNoteIsGbkWithCrlfBetweenTwelveLines();
    void closePromptOpensWithExitSelected();
    void closePromptAnswers_data();
    void closePromptAnswers();
};

void ShellTest::startUpPreparesTheDataFolderAndShowsTheStartWindow()
{
    TestEnv env(false);
    Shell shell(*env.ctx);
    QVERIFY(shell.start());
    QVERIFY(QFileInfo(env.root() + QStringLiteral("/data/zb.tuvo")).isFile());
    QVERIFY(QFileInfo(env.root() + QStringLiteral("/data/log")).isFile());
    QVERIFY(shell.startWindow());
    QVERIFY(shell.startWindow()->isVisible());
    QVERIFY(!shell.mainWindow());
    QVERIFY(env.prompter.messages.empty());
}

void ShellTest::openFailureWarnsAndStops()
{
    TestEnv env(false);
    // A folder where the account database belongs cannot be opened as one.
    QVERIFY(QDir().mkpath(env.root() + QStringLiteral("/data/zb.tuvo")));
    Shell shell(*env.ctx);
    QVERIFY(!shell.start());
    QCOMPARE(env.prompter.messages.size(), size_t(1));
    QCOMPARE(env.prompter.messages[0].kind, QStringLiteral("warn"));
    QCOMPARE(env.prompter.messages[0].title, QStringLiteral("松果提醒您"));
    QCOMPARE(env.prompter.messages[0].text, QStringLiteral("数据库打开失败！请检查是否已被杀毒软件误杀了？"));
    QVERIFY(!shell.startWindow());
    QVERIFY(QFileInfo(env.root() + QStringLiteral("/data/zb.tuvo")).isDir());
}

void ShellTest::closingTheStartWindowEndsWithoutLogOrBackup()
{
    Session s;
    QVERIFY(s.shell.start());
    s.env.ctx->log.setEnabled(true);
    QVERIFY(s.shell.startWindow()->close());
    QCOMPARE(s.ended.count(), 1);
    QCOMPARE(s.loggedIn.count(), 0);
    QVERIFY(!s.shell.mainWindow());
    QCOMPARE(s.env.count(s.env.ctx->logDb, QStringLiteral("SELECT COUNT(*) AS n FROM log_sorali")), 0);
    QVERIFY(!QFileInfo::exists(s.env.ctx->backupDir));
}

void ShellTest::loginPutsTheStartWindowAway()
{
    Session s;
    QPointer<MainWindow> w = s.logIn();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(s.loggedIn.count(), 1);
    QVERIFY(!s.shell.startWindow() || !s.shell.startWindow()->isVisible());
    flushDeletes();
    QVERIFY(!s.shell.startWindow());
    QCOMPARE(s.shell.mainWindow(), w.data());
    QCOMPARE(s.ended.count(), 0);
}

void ShellTest::closeRequest_data()
{
    QTest::addColumn<CloseChoice>("stored");
    QTest::addColumn<CloseAnswer>("answer");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<CloseChoice>("storedAfter");
    QTest::addColumn<QString>("outcome");  // open, minimised, ended
    QTest::addColumn<bool>("asksNextTime");

    using A = CloseAnswer;
    const auto Ask = CloseChoice::Ask, Min = CloseChoice::MinimiseToTray, Exit = CloseChoice::Exit;
    QTest::newRow("ask, cancel") << Ask << A::Cancel << false << true << Ask << "open" << true;
    QTest::newRow("ask, cancel with remember") << Ask << A::Cancel << true << true << Ask << "open" << true;
    QTest::newRow("ask, minimise") << Ask << A::Minimise << false << true << Ask << "minimised" << true;
    QTest::newRow("ask, minimise, remember") << Ask << A::Minimise << true << true << Min << "minimised" << false;
    QTest::newRow("ask, exit") << Ask << A::Exit << false << true << Ask << "ended" << false;
    QTest::newRow("ask, exit, remember") << Ask << A::Exit << true << true << Exit << "ended" << false;
    QTest::newRow("stored minimise") << Min << A::Cancel << false << false << Min << "minimised" << false;
    QTest::newRow("stored exit") << Exit << A::Cancel << false << false << Exit << "ended" << false;
}

void ShellTest::closeRequest()
{
    QFETCH(CloseChoice, stored);
    QFETCH(CloseAnswer, answer);
    QFETCH(bool, remember);
    QFETCH(bool, asks);
    QFETCH(CloseChoice, storedAfter);
    QFETCH(QString, outcome);
    QFETCH(bool, asksNextTime);

    Session s;
    AccountSettings initial;
    initial.closeChoice = stored;
    initial.gridRows = 70;  // must survive the close choice being stored
    // A new book has no settings row: that is the default "ask".
    QPointer<MainWindow> w = s.logIn(stored == CloseChoice::Ask ? nullptr : &initial);
    QVERIFY(w);
    const QByteArray database = readFileBytes(s.path(QStringLiteral("data/zb.tuvo")));
    s.env.dialogs.closeAnswers.push_back({answer, remember});

    const bool closed = w->close();
    QCOMPARE(closed, outcome == QLatin1String("ended"));
    QCOMPARE(s.asked(), asks ? 1 : 0);
    QCOMPARE(s.ended.count(), outcome == QLatin1String("ended") ? 1 : 0);
    QCOMPARE(s.logCount(QStringLiteral("关闭账本")), outcome == QLatin1String("ended") ? 1 : 0);
    QVERIFY(!QFileInfo::exists(s.env.ctx->backupDir));

    // Stored, in memory and in the database, only when remembered; nothing else in the row changes.
    QCOMPARE(s.env.ctx->settings.closeChoice, storedAfter);
    AccountSettings expected = stored == CloseChoice::Ask ? AccountSettings{} : initial;
    expected.closeChoice = storedAfter;
    QCOMPARE(AccountSettings::read(s.env.ctx->accountDb, s.bookId), expected);
    const bool rowWritten = stored != CloseChoice::Ask || storedAfter != CloseChoice::Ask;
    QCOMPARE(s.settingsRows(), rowWritten ? 1 : 0);
    if (!rowWritten)
        QCOMPARE(readFileBytes(s.path(QStringLiteral("data/zb.tuvo"))), database);

    if (outcome == QLatin1String("ended")) {
        flushDeletes();
        QVERIFY(!w);
        return;
    }
    QVERIFY(w);
    if (outcome == QLatin1String("open"))
        QVERIFY(w->isVisible() && !w->isMinimized());
    else
        QVERIFY(minimisedOrInTray(w));

    s.env.dialogs.closeAnswers.push_back({CloseAnswer::Cancel, false});
    QVERIFY(!w->close());
    QCOMPARE(s.asked(), (asks ? 1 : 0) + (asksNextTime ? 1 : 0));
    QCOMPARE(s.ended.count(), 0);
    QCOMPARE(s.logCount(QStringLiteral("关闭账本")), 0);
}

void ShellTest::exitFromTheMenuClosesWithoutAsking()
{
    Session s;
    QPointer<MainWindow> w = s.logIn();
    s.shell.exitProgram();
    s.shell.exitProgram();
    QCOMPARE(s.asked(), 0);
    QCOMPARE(s.ended.count(), 1);
    QCOMPARE(s.logCount(QStringLiteral("关闭账本")), 1);
    flushDeletes();
    QVERIFY(!w);
}

void ShellTest::exitBackup_data()
{
    QTest::addColumn<bool>("backupOn");
    QTest::addColumn<bool>("dataBakIsFile");
    QTest::newRow("backup on") << true << false;
    QTest::newRow("backup off") << false << false;
    QTest::newRow("backup cannot be made") << true << true;
}

void ShellTest::exitBackup()
{
    QFETCH(bool, backupOn);
    QFETCH(bool, dataBakIsFile);

    Session s;
    AccountSettings stored;
    stored.closeChoice = CloseChoice::Exit;
    stored.backupOnClose = backupOn;
    QPointer<MainWindow> w = s.logIn(&stored);
    QVERIFY(w);
    const QString bak = s.env.ctx->backupDir;
    if (dataBakIsFile) {
        QFile blocker(bak);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("x");
    }
    const QByteArray database = readFileBytes(s.path(QStringLiteral("data/zb.tuvo")));

    QVERIFY(w->close());
    QCOMPARE(s.ended.count(), 1);
    QCOMPARE(s.logCount(QStringLiteral("关闭账本")), 1);
    QCOMPARE(readFileBytes(s.path(QStringLiteral("data/zb.tuvo"))), database);
    flushDeletes();
    QVERIFY(!w);

    if (dataBakIsFile) {
        QVERIFY(QFileInfo(bak).isFile());
    } else if (backupOn) {
        QCOMPARE(QDir(bak).entryList(QDir::Files, QDir::Name),
                 QStringList({QStringLiteral("zb_20261213_103000.tuvo"), QStringLiteral("还原数据说明.txt")}));
        QCOMPARE(readFileBytes(bak + QStringLiteral("/还原数据说明.txt")), Backup::restoreNote());
        QCOMPARE(readFileBytes(bak + QStringLiteral("/zb_20261213_103000.tuvo")), database);
    } else {
        QVERIFY(!QFileInfo::exists(bak));
    }
}

void ShellTest::exitsNeverOverwriteABackup_data()
{
    QTest::addColumn<int>("secondsBetween");
    QTest::addColumn<QStringList>("backups");
    QTest::newRow("same second") << 0
                                 << QStringList{QStringLiteral("zb_20261213_103000.tuvo"),
                                                QStringLiteral("zb_20261213_103000_2.tuvo")};
    QTest::newRow("a second later") << 1
                                    << QStringList{QStringLiteral("zb_20261213_103000.tuvo"),
                                                   QStringLiteral("zb_20261213_103001.tuvo")};
}

void ShellTest::exitsNeverOverwriteABackup()
{
    QFETCH(int, secondsBetween);
    QFETCH(QStringList, backups);

    Session s;
    AccountSettings stored;
    stored.closeChoice = CloseChoice::Exit;
    stored.backupOnClose = true;
    QVERIFY(s.logIn(&stored)->close());

    // The next run: a main window made straight on a fresh shell over the same data.
    s.env.clock.advance(secondsBetween);
    Shell next(*s.env.ctx);
    QSignalSpy nextEnded(&next, &Shell::ended);
    s.env.login(s.bookId, BookName);
    QPointer<MainWindow> w = new MainWindow(*s.env.ctx, next);
    w->show();
    QVERIFY(w->close());
    QCOMPARE(nextEnded.count(), 1);
    flushDeletes();
    QVERIFY(!w);

    QCOMPARE(QDir(s.env.ctx->backupDir).entryList({QStringLiteral("*.tuvo")}, QDir::Files, QDir::Name), backups);
    QCOMPARE(s.logCount(QStringLiteral("关闭账本")), 2);
}

void ShellTest::restoreNoteIsGbkWithCrlfBetweenTwelveLines()
{
    const QByteArray note = Backup::restoreNote();
    const QByteArray firstLine = QByteArray::fromHex(
        "c8e7b9fbb5b1c7b0bcc7c2bcb5c4cafdbeddb6aacaa7bbf2cbf0bbb5c1cba3acbfc9d2d4d3c3c8e7cfc2b7bdb7a8bbb9d4adcafdbeddbf"
        "e2a3ba"
        "0d0a");
    QVERIFY(note.startsWith(firstLine));
    QCOMPARE(note.count("\r\n"), 11);
    QCOMPARE(note.count('\n'), 11);
    QVERIFY(!note.endsWith('\n'));

    const QStringList lines = TextCodec::fromGb18030(note).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 12);
    for (int empty : {5, 7, 9, 10})
        QVERIFY2(lines[empty].isEmpty(), qPrintable(QString::number(empty + 1)));
    QCOMPARE(lines[1], QStringLiteral("1、关闭松果记账本软件。"));
    QVERIFY(lines[6].contains(QStringLiteral("data_bak文件夹中")));
    QCOMPARE(lines[11], QStringLiteral("如有疑问，可以联系我们在线客服处理，我们的官网是：") + WebAddresses::Home +
                            QStringLiteral("（远航网络）"));
}

void ShellTest::closePromptOpensWithExitSelected()
{
    ClosePrompt p;
    p.show();
    QCOMPARE(p.windowTitle(), QStringLiteral("关闭提示："));
    QCOMPARE(p.palette().color(QPalette::Window), QColor(236, 236, 236));
    QVERIFY(p.findChild<QRadioButton*>(QStringLiteral("exitRadio"))->isChecked());
    QVERIFY(!p.findChild<QRadioButton*>(QStringLiteral("minimiseRadio"))->isChecked());
    QVERIFY(!p.findChild<QCheckBox*>(QStringLiteral("rememberCheck"))->isChecked());
    QCOMPARE(p.minimumSize(), p.maximumSize());
    QCOMPARE(p.findChild<QLabel*>(QStringLiteral("pictureLabel"))->pixmap().size(), QSize(128, 128));
    for (QWidget* child : p.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(p.rect().contains(child->geometry()), qPrintable(child->objectName()));
    QCOMPARE(p.answer().answer, CloseAnswer::Cancel);
}

void ShellTest::closePromptAnswers_data()
{
    QTest::addColumn<bool>("pickMinimise");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("how");  // a button's objectName, "escape" or "titlebar"
    QTest::addColumn<CloseAnswer>("answer");
    QTest::addColumn<bool>("remember");

    using A = CloseAnswer;
    QTest::newRow("ok: exit") << false << false << "okButton" << A::Exit << false;
    QTest::newRow("ok: exit, remember") << false << true << "okButton" << A::Exit << true;
    QTest::newRow("ok: minimise") << true << false << "okButton" << A::Minimise << false;
    QTest::newRow("ok: minimise, remember") << true << true << "okButton" << A::Minimise << true;
    QTest::newRow("cancel") << true << true << "cancelButton" << A::Cancel << false;
    QTest::newRow("escape") << true << true << "escape" << A::Cancel << false;
    QTest::newRow("title bar close") << true << true << "titlebar" << A::Cancel << false;
}

void ShellTest::closePromptAnswers()
{
    QFETCH(bool, pickMinimise);
    QFETCH(bool, tick);
    QFETCH(QString, how);
    QFETCH(CloseAnswer, answer);
    QFETCH(bool, remember);

    ClosePrompt p;
    p.show();
    // On the indicator: a click on the blank end of a wide box does not toggle it.
    const auto clickIndicator = [&](const char* name) {
        auto* box = p.findChild<QAbstractButton*>(QLatin1String(name));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    };
    if (pickMinimise)
        clickIndicator("minimiseRadio");
    if (tick)
        clickIndicator("rememberCheck");
    if (how == QLatin1String("escape"))
        QTest::keyClick(&p, Qt::Key_Escape);
    else if (how == QLatin1String("titlebar"))
        p.close();
    else
        QTest::mouseClick(p.findChild<QPushButton*>(how), Qt::LeftButton);

    QVERIFY(!p.isVisible());
    QCOMPARE(p.answer().answer, answer);
    QCOMPARE(p.answer().remember, remember);
    QCOMPARE(p.result(), answer == CloseAnswer::Cancel ? int(QDialog::Rejected) : int(QDialog::Accepted));
}

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
