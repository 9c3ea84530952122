#pragma once

#include "app/AppContext.h"
#include "common/Clock.h"
#include "common/Desktop.h"
#include "common/Dialogs.h"
#include "common/Prompter.h"

#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>

// Records every message and answers questions and file choices from queues.
class ScriptedPrompter : public Prompter {
public:
    struct Message {
        QString kind;  // "warn", "inform", "ask", "save", "open", "font"
        QString title;
        QString text;
    };
    void warn(const QString& title, const QString& text) override;
    void inform(const QString& title, const QString& text) override;
    bool ask(const QString& title, const QString& text) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& suggested) override;
    QStringList openFileNames(const QString& title, const QString& filter) override;
    QString chooseFont(const QString& initial) override;

    std::vector<Message> messages;
    std::deque<bool> answers;           // ask() answers; empty queue answers no
    std::deque<QString> fileNames;      // saveFileName() answers; empty queue cancels
    std::deque<QStringList> openNames;  // openFileNames() answers; empty queue cancels
    std::deque<QString> fonts;

    QString lastText() const { return messages.empty() ? QString() : messages.back().text; }
    QString lastTitle() const { return messages.empty() ? QString() : messages.back().title; }
    QStringList texts() const;
    void clear() { messages.clear(); }
};

class FakeDesktop : public Desktop {
public:
    bool openUrl(const QString& url) override
    {
        urls << url;
        return true;
    }
    bool startCalculator() override
    {
        ++calculatorStarts;
        return calculatorAvailable;
    }
    QStringList urls;
    int calculatorStarts = 0;
    bool calculatorAvailable = true;
};

// Records every window asked for and answers from queues; an empty queue answers "not confirmed" and
// "cancel", as closing the window would.
class ScriptedDialogs : public Dialogs {
public:
    bool confirmBookPassword(AppContext& ctx) override;
    ClosePromptResult askClose() override;

    QStringList calls;  // "confirmBookPassword", "askClose", in order
    std::deque<bool> passwordAnswers;
    std::deque<ClosePromptResult> closeAnswers;
};

// A fresh program root in a temporary folder with an AppContext on it.
class TestEnv {
public:
    explicit TestEnv(bool start = true);
    QString root() const { return dir.path(); }
    // Creates a book straight in the database (password stored in its real form) and returns its id.
    qint64 addBook(const QString& name, const QString& password = QStringLiteral("pw"));
    // Logs the context in to a book, as the start window would.
    void login(qint64 id, const QString& name);
    int count(Database& db, const QString& sqlWithCountColumnN, const QVariantList& values = {});

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    FakeDesktop desktop;
    ScriptedDialogs dialogs;
    FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 30, 0))};
    std::unique_ptr<AppContext> ctx;
};

QByteArray readFileBytes(const QString& path);

// One main_tuvo row as tests insert it; a null note or handler is stored as NULL.
struct LedgerRow {
    QString addtime;
    QString category = QStringLiteral("餐饮");
    double income = 0;
    double expense = 0;
    QString account = QStringLiteral("现金");
    QVariant note = QString();
    QVariant handler = QString();
};
// The new row's id; a failed insert ends the test program.
qint64 insertLedgerRow(Database& db, qint64 book, const LedgerRow& row);

// Every page of a paged list once: in order, backwards, and from the middle outwards, alternating with the ends.
QList<QList<qint64>> pageOrders(qint64 pages);

#ifdef Q_OS_UNIX
// While it lives, no file of this process grows past limit bytes: a write that crosses it is cut short and the
// next one fails with the system's "File too large", as writes do on a disk that fills up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // The system's text for the failure.
    static QString reason();

private:
    qint64 old_ = -1;
};

// Makes a file unwritable even for root (the immutable flag), or writable again; false where the file system
// refuses.
bool setImmutable(const QString& path, bool on);
#endif
