#pragma once

#include <QString>

class Database;

// login.ini: the book of the last login and, when 记住密码 was ticked, a random login token for it. The
// password is never written, in any form, nor anything read from the account database.
struct RememberedLogin {
    static constexpr auto FileName = "login.ini";

    QString name;
    QString token;  // empty: no password remembered

    static RememberedLogin read(const QString& dataDir);
    static bool write(const QString& dataDir, const RememberedLogin& login, QString* error = nullptr);
};

// A book's login token: 256 random bits in login.ini, and only their hash in the account database, in the
// book's own sorali_set row. AccountSettings::write rewrites the tuvo_set row, never this one.
namespace LoginToken {

inline const QString RowName = QStringLiteral("登录令牌");

// Anything a new token could not be: an earlier release's stored password form, junk.
bool isWellFormed(const QString& token);
// Compares in constant time; a malformed token or hash never matches.
bool matches(const QString& token, const QString& storedHash);

// A new token for the book, its hash replacing any earlier one; empty when it could not be stored.
QString issue(Database& db, qint64 bookId);
// The book's token stops working. Also true when it had none.
bool forget(Database& db, qint64 bookId);

}  // namespace LoginToken
