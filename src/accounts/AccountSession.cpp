#include "accounts/AccountSession.h"

#include "storage/Database.h"

RememberedLogin AccountSession::offeredLogin() const
{
    AccountBooks books(*db_);
    // A change whose login.ini was never written (the program ended in between): login.ini names the book as it
    // was, with a token the change dropped. It follows the book, without a token.
    if (const std::optional<AccountBooks::Renamed> renamed = books.pendingRename()) {
        const RememberedLogin stale = RememberedLogin::read(dataDir_);
        const bool followed =
            stale.name != renamed->before ||
            (!stale.token.isEmpty() && books.loginWithToken(renamed->now, stale.token).book.id == renamed->id);
        if (followed || RememberedLogin::write(dataDir_, {renamed->now, {}}))
            books.dropRenameNote(renamed->id);
    }
    RememberedLogin remembered = RememberedLogin::read(dataDir_);
    // A token of an earlier release (the stored password form), junk, or one the book no longer has is not
    // offered: login.ini may lag behind a change of the book when the program was ended in between.
    if (!LoginToken::isWellFormed(remembered.token) ||
        AccountBooks(*db_).loginWithToken(remembered.name, remembered.token).status == CheckStatus::Wrong)
        remembered.token.clear();
    return remembered;
}

QString AccountSession::LoginResult::message() const
{
    switch (status) {
    case CheckStatus::Ok:
        return {};
    case CheckStatus::Wrong:
        return AccountMessages::LoginFailed;
    case CheckStatus::Failed:
        break;
    }
    return AccountMessages::ReadFailed;
}

AccountSession::LoginResult AccountSession::logIn(const QString& name, const QString& password, bool remember) const
{
    const AccountBooks::LoginResult found = AccountBooks(*db_).login(name, password);
    if (found.status == CheckStatus::Ok)
        this->remember(found.book, remember);
    return {found.status, found.book};
}

AccountSession::LoginResult AccountSession::logInWithToken(const QString& name, const QString& token,
                                                           bool remember) const
{
    const AccountBooks::LoginResult found = AccountBooks(*db_).loginWithToken(name, token);
    if (found.status == CheckStatus::Ok)
        this->remember(found.book, remember);
    return {found.status, found.book};
}

void AccountSession::remember(const BookRef& book, bool remember) const
{
    // Each login with 记住密码 issues a new token; without it the book's token stops working.
    RememberedLogin remembered{book.name, {}};
    if (remember)
        remembered.token = LoginToken::issue(*db_, book.id);
    else if (!LoginToken::forget(*db_, book.id))
        qWarning("login token not dropped");
    QString error;
    if (!RememberedLogin::write(dataDir_, remembered, &error))
        qWarning("login.ini not written: %s", qPrintable(error));
}

CheckStatus AccountSession::verify(qint64 bookId, const QString& password) const
{
    return AccountBooks(*db_).verifyPassword(bookId, password);
}

AccountBooks::Details AccountSession::details(qint64 bookId) const
{
    return AccountBooks(*db_).details(bookId);
}

AccountSession::ChangeResult AccountSession::change(qint64 bookId, const BookChange& change,
                                                    const std::function<bool(SaveStep)>& steps) const
{
    using Status = ChangeResult::Status;
    const auto refused = [](const QString& message) { return ChangeResult{Status::Refused, message, {}}; };
    if (const QString error = AccountBooks::checkChange(change); !error.isEmpty())
        return refused(error);
    AccountBooks books(*db_);
    switch (books.verifyPassword(bookId, change.currentPassword)) {
    case CheckStatus::Ok:
        break;
    case CheckStatus::Wrong:
        return refused(AccountMessages::WrongCurrentPassword);
    case CheckStatus::Failed:
        return refused(AccountMessages::ReadFailed);
    }

    // A remembered login of this book follows the new name; when it held a token (记住密码) it gets a fresh
    // one, as the change drops the old. A login.ini of another book is left alone; a token decides between
    // books of one name that an earlier release may have stored.
    const RememberedLogin remembered = RememberedLogin::read(dataDir_);
    const bool hadToken =
        !remembered.token.isEmpty() && books.loginWithToken(remembered.name, remembered.token).book.id == bookId;
    bool stopped = false;
    const auto proceed = [&](SaveStep step) {
        stopped = stopped || (steps && !steps(step));
        return !stopped;
    };
    // The database goes first and login.ini follows: a login.ini left behind by a program ended in between
    // names a book or token no longer stored, and the start window offers no such login.
    const QString before = books.details(bookId).name;
    const AccountBooks::ChangeResult result = books.changeBook(bookId, change, hadToken, [&](const QString&) {
        return books.noteRename(bookId, before) && proceed(SaveStep::BeforeCommit);
    });
    if (stopped)
        return {Status::Stopped, {}, {}};
    using Changed = AccountBooks::ChangeResult::Status;
    if (result.status != Changed::Ok)
        return refused(result.status == Changed::NameTaken ? AccountMessages::BookNameExists
                                                           : AccountMessages::ChangeFailed);
    if (!proceed(SaveStep::Committed))
        return {Status::Stopped, {}, {}};
    const QString newName = change.name.trimmed();
    const bool namesThis = !remembered.name.isEmpty() && remembered.name == result.previous.name &&
                           (remembered.token.isEmpty() || hadToken);
    if (namesThis) {
        QString error;
        if (!RememberedLogin::write(dataDir_, {newName, result.token}, &error)) {
            qWarning("login.ini not written: %s", qPrintable(error));
            if (books.restoreBook(bookId, result.previous))
                return refused(AccountMessages::LoginFileFailed);
            // The change stands; login.ini, no longer matching, is simply not offered at the next start.
            qWarning("account change not undone");
        } else if (!proceed(SaveStep::FileWritten)) {
            return {Status::Stopped, {}, {}};
        }
    }
    books.dropRenameNote(bookId);
    return {Status::Ok, {}, newName};
}
