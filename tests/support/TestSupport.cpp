/*
 * Test doubles and helpers for the program's tests. ScriptedPrompter and ScriptedDialogs log every
 * call and answer it from the front of a queue, and an exhausted queue gives false, an empty value
 * or a default-constructed result. TestEnv builds an AppContext over a temporary folder, wired to
 * those doubles and a fixed clock. The other helpers create books, insert ledger rows, count rows,
 * read files, cap file size or freeze a file on Unix, and list page visiting orders. A failure
 * while setting up ends the test program through qFatal rather than returning an error.
 */
#include "support/TestSupport.h"

#include "accounts/AccountBooks.h"
#include "accounts/PasswordHasher.h"

#include <QFile>
#include <QTest>

void ScriptedPrompter::warn(const QString& title, const QString& text)
{
    messages.push_back({QStringLiteral("warn"), title, text});
}

void ScriptedPrompter::inform(const QString& title, const QString& text)
{
    messages.push_back({QStringLiteral("inform"), title, text});
}

// The question is logged before an answer is taken, so an unscripted question still shows up in
// messages and is answered no.
bool ScriptedPrompter::ask(const QString& title, const QString& text)
{
    messages.push_back({QStringLiteral("ask"), title, text});
    if (answers.empty())
        return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

// Only the title and filter are logged; the suggested name is ignored. An empty string stands for
// a cancelled dialog.
QString ScriptedPrompter::saveFileName(const QString& title, const QString& filter, const QString&)
{
    messages.push_back({QStringLiteral("save"), title, filter});
    if (fileNames.empty())
        return {};
    const QString f = fileNames.front();
    fileNames.pop_front();
    return f;
}

QStringList ScriptedPrompter::openFileNames(const QString& title, const QString& filter)
{
    messages.push_back({QStringLiteral("open"), title, filter});
    if (openNames.empty())
        return {};
    const QStringList f = openNames.front();
    openNames.pop_front();
    return f;
}

QString ScriptedPrompter::chooseFont(const QString& initial)
{
    // The font message has an empty title and keeps the initial font in its text slot, so texts()
    // includes it.
    messages.push_back({QStringLiteral("font"), QString(), initial});
    if (fonts.empty())
        return {};
    const QString f = fonts.front();
    fonts.pop_front();
    return f;
}

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const Message& m : messages)
        out << m.text;
    return out;
}

bool ScriptedDialogs::confirmBookPassword(AppContext& /*ctx*/)
{
    calls << QStringLiteral("confirmBookPassword");
    if (passwordAnswers.empty())
        return false;
    const bool a = passwordAnswers.front();
    passwordAnswers.pop_front();
    return a;
}

// With no scripted answer this returns a value-initialised ClosePromptResult.
ClosePromptResult ScriptedDialogs::askClose()
{
    calls << QStringLiteral("askClose");
    if (closeAnswers.empty())
        return {};
    const ClosePromptResult a = closeAnswers.front();
    closeAnswers.pop_front();
    return a;
}

TestEnv::TestEnv(bool start)
{
    // Books made by tests hash at the lowest cost; one test keeps the production cost.
    PasswordHasher::setCost(PasswordHasher::Cost::Minimum);
    // The prompter, desktop, dialogs and clock are members declared before ctx, so they exist when
    // it is built and are destroyed after it. With start false the context is left unstarted for
    // the test to start.
    ctx = std::make_unique<AppContext>(dir.path(), prompter, desktop, dialogs, clock);
    if (start && ctx->startUp() != AppContext::StartResult::Ok)
        qFatal("test environment failed to start: %s", qPrintable(ctx->startError));
}

qint64 TestEnv::addBook(const QString& name, const QString& password)
{
    // The same password fills both password fields, alongside a fixed question and answer.
    const AccountBooks::CreateResult result =
        AccountBooks(ctx->accountDb).create({name, password, password, QStringLiteral("问题"), QStringLiteral("答案")});
    if (!result.ok())
        qFatal("test book not created: %s", qPrintable(result.error));
    return result.id;
}

void TestEnv::login(qint64 id, const QString& name)
{
    ctx->setCurrentBook(id, name);
    if (!ctx->loadSettings())
        qFatal("test book's settings not read");
}

// Only column 0 of the first row is read, because the callback returns false after it. A result of
// -1 means no row arrived.
int TestEnv::count(Database& db, const QString& sql, const QVariantList& values)
{
    int n = -1;
    db.query(sql, values, [&](const Row& row) {
        n = int(row.integer(0));
        return false;
    });
    return n;
}

qint64 insertLedgerRow(Database& db, qint64 book, const LedgerRow& row)
{
    const Outcome done = db.execute(
        QStringLiteral(
            "INSERT INTO main_tuvo (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {row.addtime, row.category, row.income, row.expense, row.account, row.note, QVariant(book), row.handler});
    if (!done)
        qFatal("ledger row not inserted: %s", qPrintable(done.error));
    return done.insertId;
}

QByteArray readFileBytes(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

// Only the soft limit is lowered; the hard limit stays as read. The old soft limit is kept so the
// destructor can restore it.
FileSizeLimit::FileSizeLimit(qint64 limit)
{
    // The system would otherwise end the process at the first write past the limit.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    old_ = qint64(r.rlim_cur);
    r.rlim_cur = rlim_t(limit);
    if (setrlimit(RLIMIT_FSIZE, &r) != 0)
        qFatal("cannot limit the file size");
}

// The old soft limit is restored before SIGXFSZ gets its default action back, so no write can
// reach the limit while the signal is no longer ignored.
FileSizeLimit::~FileSizeLimit()
{
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = rlim_t(old_);
    setrlimit(RLIMIT_FSIZE, &r);
    std::signal(SIGXFSZ, SIG_DFL);
}

QString FileSizeLimit::reason()
{
    return QString::fromLocal8Bit(std::strerror(EFBIG));
}

bool setImmutable(const QString& path, bool on)
{
    // Without root the flag cannot be set, so this falls back to permission bits: owner read-only,
    // or owner read-write again.
    if (getuid() != 0)
        return QFile::setPermissions(path, on ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The flags are read, changed and written back, so every flag other than the immutable one is
    // kept.
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}
#endif

// Example with pages 5: forward is 0 1 2 3 4, backward is 4 3 2 1 0, and jumps is 2 0 4 3 1. With
// pages 0 all three lists are empty.
QList<QList<qint64>> pageOrders(qint64 pages)
{
    QList<qint64> forward, backward, jumps;
    for (qint64 p = 0; p < pages; ++p) {
        forward << p;
        backward.prepend(p);
    }
    // Each pass offers low, the front end, the back end and high. Candidates outside 0..pages-1
    // and pages already taken are skipped, and the loop stops once all pages are in. With 5 pages
    // the first pass offers 2, 0, 4 and 3, and the second adds 1.
    for (qint64 low = pages / 2, high = pages / 2 + 1, end = 0; jumps.size() < pages; ++end) {
        for (const qint64 p : {low--, end, pages - 1 - end, high++}) {
            if (p >= 0 && p < pages && !jumps.contains(p))
                jumps << p;
        }
    }
    return {forward, backward, jumps};
}
