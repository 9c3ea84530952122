#pragma once

#include <QString>

// login.ini: the book of the last login and, when 记住密码 was ticked, a login token equal to that
// book's stored password form. The password itself is never written, in any form.
struct RememberedLogin {
    static constexpr auto FileName = "login.ini";

    QString name;
    QString token;  // empty: no password remembered

    static RememberedLogin read(const QString& dataDir);
    static bool write(const QString& dataDir, const RememberedLogin& login, QString* error = nullptr);
};
