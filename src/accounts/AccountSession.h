#pragma once

#include "accounts/AccountBooks.h"
#include "common/BookRef.h"
#include "storage/RememberedLogin.h"

#include <QString>

#include <functional>

class Database;

// Logging in, the remembered login of login.ini, the identity check and changes of a book's name and
// password, with the account books and login.ini kept in step. Logging in by password, the identity check
// and a change derive a password (Argon2id, a good part of a second): windows run them off the window thread.
// The session holds no state of its own; a copy may be handed to that work.
class AccountSession {
public:
    AccountSession(Database& db, const QString& dataDir) : db_(&db), dataDir_(dataDir) {}

    // What the start window offers from login.ini: the book it names and its token, but only a token that
    // still opens a book of that name. One the check could not decide is kept, for the login to report.
    RememberedLogin offeredLogin() const;

    struct LoginResult {
        CheckStatus status = CheckStatus::Wrong;
        BookRef book;  // when Ok
        // What the window says when the login was refused.
        QString message() const;
    };
    // On success login.ini names the book; with remember it holds a fresh token of the book, without it the
    // book's token stops working. The login stands when that cannot be stored: remembering is a convenience.
    LoginResult logIn(const QString& name, const QString& password, bool remember) const;
    // The same with the token of login.ini in place of a password.
    LoginResult logInWithToken(const QString& name, const QString& token, bool remember) const;

    // The identity check of the open book, by its id.
    CheckStatus verify(qint64 bookId, const QString& password) const;

    AccountBooks::Details details(qint64 bookId) const;

    enum class SaveStep {
        BeforeCommit,  // the row changed, not yet committed
        Committed,     // the change stored; login.ini not yet rewritten
        FileWritten,   // login.ini rewritten (only when it named this book)
    };
    struct ChangeResult {
        enum class Status { Ok, Refused, Stopped };
        Status status = Status::Refused;
        QString message;  // when refused: the warning to show
        QString name;     // when Ok: the name now stored
    };
    // 修改账本信息: the checks in their order, the current password, then the book's row in one transaction;
    // a login.ini that names this book follows the new name, with a fresh token when it held one. When
    // login.ini cannot be rewritten the change is undone: both stay as they were. steps is asked at each step
    // and returning false stops there as if the program had been ended (tests); it may run on any thread.
    ChangeResult change(qint64 bookId, const BookChange& change, const std::function<bool(SaveStep)>& steps = {}) const;

private:
    void remember(const BookRef& book, bool remember) const;

    Database* db_;
    QString dataDir_;
};
