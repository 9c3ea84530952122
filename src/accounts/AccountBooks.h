#pragma once

#include "common/BookRef.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Database;

// What the 添加账户 page collects.
struct NewBook {
    QString name;
    QString password;
    QString confirmation;
    QString question;
    QString answer;
};

namespace AccountMessages {
inline const QString NameLength = QStringLiteral("账户名长度要求1到20个字符！");
inline const QString PasswordLength = QStringLiteral("密码的长度要求1到16个字符！");
inline const QString PasswordsDiffer = QStringLiteral("两次输入的密码不一样！");
inline const QString QuestionLength = QStringLiteral("密保问题的长度要求1到30个字符！");
inline const QString AnswerLength = QStringLiteral("密保答案的长度要求1到30个字符！");
inline const QString NameExists = QStringLiteral("该账户名已存在，请换个名称重新添加。");
inline const QString AddFailed = QStringLiteral("添加账户失败，请检查是否被杀毒软件误拦截了？");
inline const QString LoginFailed = QStringLiteral("登录账本失败，请检查密码是否正确！？");
// The account info window (修改账本信息).
inline const QString NewPasswordLength = QStringLiteral("新密码长度为1-16个字符！");
inline const QString Incomplete = QStringLiteral("请填写完整再保存！");
inline const QString WrongCurrentPassword = QStringLiteral("请输入正确的原密码！");
inline const QString BookNameExists = QStringLiteral("该账本名称已存在，请更改个名称！");
inline const QString ChangeFailed = QStringLiteral("修改信息失败，请检查看看是否输入正确？");
inline const QString Changed = QStringLiteral("修改信息成功！");
// login.ini, which names the book, could not be rewritten: the change was undone.
inline const QString LoginFileFailed =
    QStringLiteral("登录记录文件login.ini无法写入，账本信息没有修改！请检查data文件夹是否可写。");
// The account database did not answer a check: never told as a wrong password or a wrong answer.
inline const QString ReadFailed = QStringLiteral("读取账本失败，请检查是否被杀毒软件误拦截了？");
}  // namespace AccountMessages

// What the account info window collects.
struct BookChange {
    QString name;
    QString currentPassword;
    QString password;
    QString confirmation;
    QString question;
    QString answer;
};

// What a check of a password or token found. Failed: the database or the derivation did not answer.
enum class CheckStatus { Ok, Wrong, Failed };

// The account books of admin_tuvo: create, log in, retrieve a password, confirm a password.
// Names, questions and answers are trimmed of surrounding blanks when a book is created or a password
// retrieved; passwords are taken exactly as typed. All comparisons are exact and case-sensitive.
class AccountBooks {
public:
    static constexpr int MaxNameLength = 20;
    static constexpr int MaxPasswordLength = 16;
    static constexpr int MaxQuestionLength = 30;
    static constexpr int MaxAnswerLength = 30;
    static constexpr int RetrievedPasswordLength = 8;

    explicit AccountBooks(Database& db) : db_(db) {}

    // Characters as the user sees them: a character outside the BMP counts once.
    static int characterCount(const QString& text);
    // The security questions offered when a book is made or changed; the user may type any other.
    static const QStringList& presetQuestions();

    // All names in code-point order (SQLite's binary order of UTF-8).
    QStringList names() const;

    // The length and confirmation checks in their order; the first failing message, or empty.
    static QString checkNewBook(const NewBook& book);

    struct CreateResult {
        qint64 id = 0;
        QString error;  // empty on success
        bool ok() const { return error.isEmpty(); }
    };
    // Checks, refuses a name already present, then inserts the book with its hashed password.
    CreateResult create(const NewBook& book);

    struct LoginResult {
        CheckStatus status = CheckStatus::Wrong;
        BookRef book;  // when Ok
    };
    LoginResult login(const QString& name, const QString& password) const;
    // The token remembered in login.ini (LoginToken); it works only for the book it was issued to.
    LoginResult loginWithToken(const QString& name, const QString& token) const;

    // The checks of a change that need no database, in their order: new password length, every field
    // filled in (name, question and answer trimmed), confirmation, then the lengths of name, question and
    // answer as for a new book. The first failing message, or empty.
    static QString checkChange(const BookChange& change);

    // A book's row and its login token hashes as they were before a change.
    struct StoredBook {
        QString name, pass, question, answer;
        QStringList tokenHashes;
    };
    struct ChangeResult {
        enum class Status { Ok, NameTaken, Failed };
        Status status = Status::Failed;
        QString token;        // the fresh login token when one was asked for
        StoredBook previous;  // when Ok: what restoreBook puts back
    };
    // In one transaction: refuses a name (trimmed) that another book has exactly, then stores the name,
    // the new password's stored form, question and answer (trimmed) of book id and drops its login token;
    // with issueToken a fresh token replaces it. beforeCommit runs last inside the transaction with that
    // token (empty without issueToken); returning false rolls everything back. The current password is not checked
    // here.
    ChangeResult changeBook(qint64 id, const BookChange& change, bool issueToken = false,
                            const std::function<bool(const QString& token)>& beforeCommit = {});
    // Undoes a committed change in one transaction: the row and the login tokens as they were.
    bool restoreBook(qint64 id, const StoredBook& previous);

    // A change of a book made by the session leaves a note of its name before (a row of the book in sorali_set),
    // committed with the change, until login.ini follows it; one left by a program ended in between tells the
    // start how to mend login.ini.
    inline static const QString RenameNote = QStringLiteral("改名前账本");
    struct Renamed {
        qint64 id = 0;
        QString before;
        QString now;
    };
    std::optional<Renamed> pendingRename();
    bool noteRename(qint64 id, const QString& before);
    bool dropRenameNote(qint64 id);

    // Stores a new password; the book's remembered login token stops working with the old one.
    bool setPassword(qint64 id, const QString& password);

    struct RetrieveResult {
        enum class Status { Ok, NoMatch, ReadFailed, UpdateFailed };
        Status status = Status::NoMatch;
        QString password;  // the new password when Ok
    };
    // Name, question and answer must all match one book; it then gets a new random password.
    RetrieveResult retrieve(const QString& name, const QString& question, const QString& answer);

    // The identity check of the open book, by its id: a book of the same name has its own password.
    CheckStatus verifyPassword(qint64 id, const QString& password) const;

    // What the account info window shows of a book; read is false when the database did not answer.
    struct Details {
        bool read = false;
        QString name, question, answer;
    };
    Details details(qint64 id) const;

private:
    Database& db_;
};
