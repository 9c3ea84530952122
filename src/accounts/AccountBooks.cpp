/*
 * Keeps the account books in the admin_tuvo table (columns name, pass, wt for the question and da
 * for the answer) and their extra rows in sorali_set, keyed by userid and a row name that is
 * either LoginToken::RowName for a login token hash or RenameNote for a name before a change.
 * Checks that need no database run first as static functions, and password hashing runs before any
 * query or transaction. changeBook returns the row and token hashes it replaced, so a caller can
 * undo a committed change with restoreBook. The query callbacks return true to keep reading and
 * false once the one row they need is in hand.
 */
#include "accounts/AccountBooks.h"

#include "accounts/PasswordHasher.h"
#include "storage/Database.h"
#include "storage/RememberedLogin.h"

#include <vector>

namespace {

// Counts user-visible characters, so the minimum of 1 also rejects empty text: "" gives 0 and
// fails, "ab" with max 20 gives 2 and passes.
bool lengthWithin(const QString& text, int max)
{
    const int n = AccountBooks::characterCount(text);
    return n >= 1 && n <= max;
}

}  // namespace

int AccountBooks::characterCount(const QString& text)
{
    // A surrogate pair is one character; a lone surrogate still counts as one.
    int n = 0;
    // n grows once per pass, and i skips the low half of a valid pair. For "a😀" (3 UTF-16 units):
    // i=0 gives n=1; at i=1 a high surrogate is followed by a low one, so i becomes 2, then 3, and
    // the result is 2. A high surrogate in the last position has no partner and counts alone.
    for (qsizetype i = 0; i < text.size(); ++i, ++n) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return n;
}

const QStringList& AccountBooks::presetQuestions()
{
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program.
    static const QStringList questions = {
        QStringLiteral("松果记账本的作者是谁"), QStringLiteral("松果记账本的官网是多少"),
        QStringLiteral("我的出生地是哪里"),     QStringLiteral("我最喜欢听的歌"),
        QStringLiteral("我最爱看的书"),         QStringLiteral("我的电话"),
    };
    return questions;
}

QStringList AccountBooks::names() const
{
    QStringList out;
    db_.query(QStringLiteral("SELECT name FROM admin_tuvo ORDER BY name"), {}, [&](const Row& row) {
        out << row.text("name");
        return true;
    });
    return out;
}

QString AccountBooks::checkNewBook(const NewBook& book)
{
    // Names, questions and answers are trimmed before measuring, but the password is not, so "  "
    // passes as a 2-character password. The order decides which message is shown when several
    // checks fail.
    if (!lengthWithin(book.name.trimmed(), MaxNameLength))
        return AccountMessages::NameLength;
    if (!lengthWithin(book.password, MaxPasswordLength))
        return AccountMessages::PasswordLength;
    if (book.password != book.confirmation)
        return AccountMessages::PasswordsDiffer;
    if (!lengthWithin(book.question.trimmed(), MaxQuestionLength))
        return AccountMessages::QuestionLength;
    if (!lengthWithin(book.answer.trimmed(), MaxAnswerLength))
        return AccountMessages::AnswerLength;
    return {};
}

AccountBooks::CreateResult AccountBooks::create(const NewBook& book)
{
    // Validation runs before any database access, so an invalid book never touches the file.
    if (const QString error = checkNewBook(book); !error.isEmpty())
        return {0, error};
    const QString name = book.name.trimmed();
    bool exists = false;
    // A failed read is reported as AddFailed rather than as a free name, so a book is never
    // inserted when the duplicate check did not answer.
    if (!db_.query(QStringLiteral("SELECT id FROM admin_tuvo WHERE name = ? LIMIT 1"), {name}, [&](const Row&) {
            exists = true;
            return false;
        }))
        return {0, AccountMessages::AddFailed};
    if (exists)
        return {0, AccountMessages::NameExists};
    const QString stored = PasswordHasher::hash(book.password);
    // An empty stored form means hashing failed; nothing is inserted.
    if (stored.isEmpty())
        return {0, AccountMessages::AddFailed};
    const Outcome inserted =
        db_.execute(QStringLiteral("INSERT INTO admin_tuvo (name, pass, wt, da) VALUES (?, ?, ?, ?)"),
                    {name, stored, book.question.trimmed(), book.answer.trimmed()});
    if (!inserted)
        return {0, AccountMessages::AddFailed};
    return {inserted.insertId, {}};
}

AccountBooks::LoginResult AccountBooks::login(const QString& name, const QString& password) const
{
    // An empty name gives the default result, Wrong, without a query.
    if (name.isEmpty())
        return {};
    // Each row is checked with its own salt; an older file may hold the same name twice. The slow
    // derivation runs after the query, so the connection is not held up by it.
    struct Candidate {
        BookRef book;
        QString stored;
    };
    std::vector<Candidate> candidates;
    const Outcome read = db_.query(QStringLiteral("SELECT id, name, pass FROM admin_tuvo WHERE name = ? ORDER BY id"),
                                   {name}, [&](const Row& row) {
                                       candidates.push_back({{row.integer("id"), row.text("name")}, row.text("pass")});
                                       return true;
                                   });
    if (!read)
        return {CheckStatus::Failed, {}};
    // Starts at Wrong. A Failed verdict on any row turns it into Failed unless a later row
    // matches: a first row Failed and a second Mismatch gives Failed.
    CheckStatus status = CheckStatus::Wrong;
    for (const Candidate& c : candidates) {
        const PasswordHasher::Verdict verdict = PasswordHasher::verify(password, c.stored);
        if (verdict == PasswordHasher::Verdict::Match)
            return {CheckStatus::Ok, c.book};
        if (verdict == PasswordHasher::Verdict::Failed)
            status = CheckStatus::Failed;
    }
    return {status, {}};
}

AccountBooks::LoginResult AccountBooks::loginWithToken(const QString& name, const QString& token) const
{
    // A malformed token is turned away as Wrong before the database is read.
    if (name.isEmpty() || !LoginToken::isWellFormed(token))
        return {};
    struct Candidate {
        BookRef book;
        QString hash;
    };
    std::vector<Candidate> candidates;
    // One candidate for each token row of each book with this name, so a book with two remembered
    // tokens appears twice.
    const Outcome read = db_.query(
        QStringLiteral("SELECT a.id AS id, a.name AS name, s.nl AS hash FROM admin_tuvo a "
                       "JOIN sorali_set s ON s.userid = a.id AND s.name = ? WHERE a.name = ? ORDER BY a.id, s.id"),
        {LoginToken::RowName, name}, [&](const Row& row) {
            candidates.push_back({{row.integer("id"), row.text("name")}, row.text("hash")});
            return true;
        });
    if (!read)
        return {CheckStatus::Failed, {}};
    for (const Candidate& c : candidates) {
        if (LoginToken::matches(token, c.hash))
            return {CheckStatus::Ok, c.book};
    }
    // matches gives only yes or no, so a token that fits no row is Wrong, never Failed.
    return {};
}

QString AccountBooks::checkChange(const BookChange& change)
{
    // The new password's length is checked before emptiness, so an empty new password gives
    // NewPasswordLength, not Incomplete. The current password is only required to be non-empty
    // here.
    if (!lengthWithin(change.password, MaxPasswordLength))
        return AccountMessages::NewPasswordLength;
    const QString name = change.name.trimmed();
    const QString question = change.question.trimmed();
    const QString answer = change.answer.trimmed();
    if (name.isEmpty() || change.currentPassword.isEmpty() || change.confirmation.isEmpty() || question.isEmpty() ||
        answer.isEmpty())
        return AccountMessages::Incomplete;
    if (change.password != change.confirmation)
        return AccountMessages::PasswordsDiffer;
    if (!lengthWithin(name, MaxNameLength))
        return AccountMessages::NameLength;
    if (!lengthWithin(question, MaxQuestionLength))
        return AccountMessages::QuestionLength;
    if (!lengthWithin(answer, MaxAnswerLength))
        return AccountMessages::AnswerLength;
    return {};
}

AccountBooks::ChangeResult AccountBooks::changeBook(qint64 id, const BookChange& change, bool issueToken,
                                                    const std::function<bool(const QString& token)>& beforeCommit)
{
    using Status = ChangeResult::Status;
    // Derived before the transaction: the slow derivation must not hold the connection.
    const QString stored = PasswordHasher::hash(change.password);
    // A failed hash returns the default result, Failed, before any transaction starts.
    if (stored.isEmpty())
        return {};
    const QString name = change.name.trimmed();
    ChangeResult result;
    bool taken = false;
    // Returning false from this lambda rolls the whole change back.
    const Outcome done = db_.transaction([&] {
        StoredBook& previous = result.previous;
        // Cleared at the start, because tokenHashes is filled by appending.
        previous = {};
        bool found = false;
        if (!db_.query(QStringLiteral("SELECT name, pass, wt, da FROM admin_tuvo WHERE id = ?"), {id},
                       [&](const Row& row) {
                           previous.name = row.text("name");
                           previous.pass = row.text("pass");
                           previous.question = row.text("wt");
                           previous.answer = row.text("da");
                           found = true;
                           return false;
                       }) ||
            !found)
            return false;
        // Hashes are kept in id order so restoreBook reinserts them in the same order.
        if (!db_.query(QStringLiteral("SELECT nl FROM sorali_set WHERE userid = ? AND name = ? ORDER BY id"),
                       {id, LoginToken::RowName}, [&](const Row& row) {
                           previous.tokenHashes << row.text("nl");
                           return true;
                       }))
            return false;
        // Excludes the book itself, so keeping its current name is allowed.
        if (!db_.query(QStringLiteral("SELECT id FROM admin_tuvo WHERE name = ? AND id <> ? LIMIT 1"), {name, id},
                       [&](const Row&) {
                           taken = true;
                           return false;
                       }))
            return false;
        if (taken)
            return false;
        const Outcome updated =
            db_.execute(QStringLiteral("UPDATE admin_tuvo SET name = ?, pass = ?, wt = ?, da = ? WHERE id = ?"),
                        {name, stored, change.question.trimmed(), change.answer.trimmed(), id});
        // Requires exactly one changed row, so an unknown id fails. The old tokens are dropped in
        // the same transaction.
        if (!updated || updated.changes != 1 || !LoginToken::forget(db_, id))
            return false;
        if (issueToken) {
            result.token = LoginToken::issue(db_, id);
            if (result.token.isEmpty())
                return false;
        }
        // beforeCommit runs after every write, so its false also undoes the freshly issued token.
        return !beforeCommit || beforeCommit(result.token);
    });
    if (done.ok) {
        result.status = Status::Ok;
        return result;
    }
    // On failure the token and previous are left empty, so a caller cannot restore from a partly
    // read row. NameTaken is chosen only when the uniqueness query found another book.
    return {taken ? Status::NameTaken : Status::Failed, {}, {}};
}

bool AccountBooks::restoreBook(qint64 id, const StoredBook& previous)
{
    // Drops the current tokens and any rename note, then reinserts the saved hashes as new rows.
    // The restored token rows get new ids.
    return db_
        .transaction([&] {
            const Outcome updated =
                db_.execute(QStringLiteral("UPDATE admin_tuvo SET name = ?, pass = ?, wt = ?, da = ? WHERE id = ?"),
                            {previous.name, previous.pass, previous.question, previous.answer, id});
            if (!updated || updated.changes != 1 || !LoginToken::forget(db_, id) || !dropRenameNote(id))
                return false;
            for (const QString& hash : previous.tokenHashes) {
                if (!db_.execute(QStringLiteral("INSERT INTO sorali_set (userid, name, nl) VALUES (?, ?, ?)"),
                                 {id, LoginToken::RowName, hash}))
                    return false;
            }
            return true;
        })
        .ok;
}

bool AccountBooks::noteRename(qint64 id, const QString& before)
{
    // The old note is deleted first, so this path leaves one note per book; if the delete fails,
    // && skips the insert.
    return dropRenameNote(id) &&
           db_.execute(QStringLiteral("INSERT INTO sorali_set (userid, name, nl) VALUES (?, ?, ?)"),
                       {id, RenameNote, before})
               .ok;
}

bool AccountBooks::dropRenameNote(qint64 id)
{
    return db_.execute(QStringLiteral("DELETE FROM sorali_set WHERE userid = ? AND name = ?"), {id, RenameNote}).ok;
}

std::optional<AccountBooks::Renamed> AccountBooks::pendingRename()
{
    std::optional<Renamed> found;
    // Takes the newest note of any book by sorali_set id. The join skips notes whose book no
    // longer exists. A failed read is not told apart from no note.
    db_.query(QStringLiteral("SELECT s.userid AS id, s.nl AS before, a.name AS now FROM sorali_set AS s JOIN "
                             "admin_tuvo AS a ON a.id = s.userid WHERE s.name = ? ORDER BY s.id DESC LIMIT 1"),
              {RenameNote}, [&](const Row& row) {
                  found = Renamed{row.integer("id"), row.text("before"), row.text("now")};
                  return false;
              });
    return found;
}

bool AccountBooks::setPassword(qint64 id, const QString& password)
{
    // Hashing runs before the transaction; an empty result means it failed.
    const QString stored = PasswordHasher::hash(password);
    if (stored.isEmpty())
        return false;
    return db_
        .transaction([&] {
            const Outcome updated =
                db_.execute(QStringLiteral("UPDATE admin_tuvo SET pass = ? WHERE id = ?"), {stored, id});
            // Zero changed rows (unknown id) counts as failure, and the book's tokens are
            // forgotten with the new password.
            return updated.ok && updated.changes == 1 && LoginToken::forget(db_, id);
        })
        .ok;
}

AccountBooks::RetrieveResult AccountBooks::retrieve(const QString& name, const QString& question, const QString& answer)
{
    using Status = RetrieveResult::Status;
    qint64 id = 0;
    // All three trimmed fields must match exactly; among several matching books the lowest id is
    // chosen.
    const Outcome read =
        db_.query(QStringLiteral("SELECT id FROM admin_tuvo WHERE name = ? AND wt = ? AND da = ? ORDER BY id LIMIT 1"),
                  {name.trimmed(), question.trimmed(), answer.trimmed()}, [&](const Row& row) {
                      id = row.integer("id");
                      return false;
                  });
    if (!read)
        return {Status::ReadFailed, {}};
    // id keeps its initial 0 when no row was read.
    if (id == 0)
        return {Status::NoMatch, {}};
    // The random password goes through setPassword, so the book's remembered token stops working
    // too.
    const QString password = PasswordHasher::randomPassword(RetrievedPasswordLength);
    if (!setPassword(id, password))
        return {Status::UpdateFailed, {}};
    return {Status::Ok, password};
}

CheckStatus AccountBooks::verifyPassword(qint64 id, const QString& password) const
{
    QString stored;
    bool found = false;
    const Outcome read =
        db_.query(QStringLiteral("SELECT pass FROM admin_tuvo WHERE id = ?"), {id}, [&](const Row& row) {
            stored = row.text("pass");
            found = true;
            return false;
        });
    if (!read)
        return CheckStatus::Failed;
    // A missing book counts as a wrong password, not as a failed read.
    if (!found)
        return CheckStatus::Wrong;
    switch (PasswordHasher::verify(password, stored)) {
    case PasswordHasher::Verdict::Match:
        return CheckStatus::Ok;
    case PasswordHasher::Verdict::Mismatch:
        return CheckStatus::Wrong;
    case PasswordHasher::Verdict::Failed:
        break;
    }
    // Reached only for Verdict::Failed.
    return CheckStatus::Failed;
}

AccountBooks::Details AccountBooks::details(qint64 id) const
{
    Details out;
    // read reflects only whether the query ran: an unknown id gives read true with empty fields.
    out.read = db_.query(QStringLiteral("SELECT name, wt, da FROM admin_tuvo WHERE id = ?"), {id},
                         [&](const Row& row) {
                             out.name = row.text("name");
                             out.question = row.text("wt");
                             out.answer = row.text("da");
                             return false;
                         })
                   .ok;
    return out;
}
