/*
 * LoanBook reads and changes the loans in jk_main and their repayments in hk_list, and scopes each
 * statement to one book through the userid column. Amounts are stored as yuan reals and handled in
 * code as fen integers. storedFen converts them on reading, Money::fromFen on writing, and SQL
 * updates do their arithmetic in rounded cents. Each changing function first checks its input,
 * returning through refused without touching the database. It then runs its reads and writes in
 * one db.transaction, whose lambda returns false to make it fail, setting a reason when a row is
 * missing; failed then chooses between that reason and the database's failure, and the log-content
 * builders at the end turn the results' figures into texts.
 */
#include "loans/LoanBook.h"

#include "common/Money.h"
#include "loans/LoanTexts.h"
#include "storage/Database.h"

#include <mutex>

namespace LoanBook {

// Where Money::toFen gives a value it is used as is.
qint64 storedFen(double yuan)
{
    if (const auto fen = Money::toFen(yuan))
        return *fen;
    // Where it gives none, the result is clamped by sign: a positive input gives Money::MaxFen, a
    // negative one -Money::MaxFen, and one neither above nor below zero, such as NaN, gives 0.
    return yuan < 0 ? -Money::MaxFen : (yuan > 0 ? Money::MaxFen : 0);
}

namespace {

// Wrong input or a row no longer there: nothing was asked of the database.
template <typename R>
R refused(const QString& message)
{
    // Only error is set; every other field keeps its default.
    R r;
    r.error = message;
    return r;
}

// A failed transaction: the reason found inside it (a row that is gone) or the database's failure.
template <typename R>
R failed(const Outcome& done, const QString& reason, const QString& dbFailure)
{
    R r;
    // A reason set inside the transaction wins, and dbError is then left unset, since the code
    // chose the failure, not the database.
    if (!reason.isEmpty()) {
        r.error = reason;
    } else {
        r.error = dbFailure;
        r.dbError = done.error;
    }
    return r;
}

// Only the two types are ever written; name and account are required.
QString checkValues(const LoanValues& v, const QString& required)
{
    // A wrong non-empty type is reported before missing fields: type "x" with an empty name gives
    // TypeOnly. An empty type passes this test but is caught by the next as required.
    if (!v.type.isEmpty() && v.type != Lent && v.type != Borrowed)
        return LoanTexts::TypeOnly;
    if (v.name.trimmed().isEmpty() || v.type.isEmpty() || v.account.trimmed().isEmpty())
        return required;
    return {};
}

// The outstanding amount read back in fen; the loan's row must be in the book.
bool readOwed(Database& db, qint64 bookId, qint64 loanId, qint64* owedFen, Outcome* outcome)
{
    // The callback returns false after the first row to stop reading; found tells "no such row"
    // from a failed query. The outcome is written either way, so a caller can tell a gone loan
    // from a database failure, as loadRepayments does.
    bool found = false;
    *outcome = db.query(QStringLiteral("SELECT qqqq2 FROM jk_main WHERE id = ? AND userid = ?"),
                        {QVariant(loanId), QVariant(bookId)}, [&](const Row& row) {
                            *owedFen = storedFen(row.real("qqqq2"));
                            found = true;
                            return false;
                        });
    return outcome->ok && found;
}

}  // namespace

// Any loan that is not lent is counted as borrowed.
void LoanTotals::add(const Loan& loan)
{
    if (loan.isLent()) {
        lentFen += loan.amountFen;
        lentOwedFen += loan.owedFen;
    } else {
        borrowedFen += loan.amountFen;
        borrowedOwedFen += loan.owedFen;
    }
}

LoanListResult loadLoans(Database& db, qint64 bookId, const LoanFilter& filter)
{
    const LoanFilters::Statement st = LoanFilters::listStatement(bookId, filter);
    auto list = std::make_shared<LoanList>();
    // Column indexes are looked up on the first row only (while cId is still -1) and reused for
    // every later row.
    int cId = -1, cName = -1, cTime = -1, cDdh = -1, cType = -1, cAmount = -1, cOwed = -1, cAccount = -1, cNote = -1;
    const Outcome done = db.query(st.sql, st.values, [&](const Row& row) {
        if (cId < 0) {
            cId = row.index("id");
            cName = row.index("name");
            cTime = row.index("jktime");
            cDdh = row.index("ddh");
            cType = row.index("lc");
            cAmount = row.index("qqqq1");
            cOwed = row.index("qqqq2");
            cAccount = row.index("fl");
            cNote = row.index("bs");
        }
        Loan loan{row.integer(cId),
                  row.text(cName),
                  row.text(cTime),
                  row.text(cDdh),
                  row.text(cType),
                  storedFen(row.real(cAmount)),
                  storedFen(row.real(cOwed)),
                  row.text(cAccount),
                  row.text(cNote)};
        list->totals.add(loan);
        list->rows.push_back(std::move(loan));
        // Returning true keeps the query reading further rows.
        return true;
    });
    LoanListResult r;
    // On failure the rows already read are dropped and no list is returned.
    if (!done) {
        r.error = LoanTexts::LoadFailed;
        r.dbError = done.error;
        return r;
    }
    r.ok = true;
    r.list = std::move(list);
    return r;
}

AddLoansResult addLoans(Database& db, qint64 bookId, const QString& jktime, const std::vector<LoanValues>& rows)
{
    // Every row is checked before the transaction starts, so one wrong row refuses the whole batch
    // with nothing written.
    for (const LoanValues& v : rows) {
        const QString wrong = checkValues(v, LoanTexts::NewLoanRequired);
        if (!wrong.isEmpty())
            return refused<AddLoansResult>(wrong);
    }
    static const QString sql = QStringLiteral(
        "INSERT INTO jk_main (jktime, name, ddh, lc, qqqq1, qqqq2, fl, bs, userid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    AddLoansResult r;
    const Outcome done = db.transaction([&] {
        for (const LoanValues& v : rows) {
            // The same amount goes into qqqq1 and qqqq2, so a new loan starts fully outstanding.
            const double yuan = Money::fromFen(v.amountFen);
            // The first failed insert ends the transaction as failed; failed then builds a fresh
            // result, so the partly counted r is not returned.
            if (!db.execute(sql, {jktime, v.name, v.ddh, v.type, yuan, yuan, v.account, v.note, QVariant(bookId)}))
                return false;
            ++r.count;
            (v.type == Lent ? r.lentFen : r.borrowedFen) += v.amountFen;
        }
        return true;
    });
    // No reason is set in this transaction, so a failure is always reported as the database's.
    if (!done)
        return failed<AddLoansResult>(done, {}, LoanTexts::AddFailed);
    r.ok = true;
    return r;
}

UpdateLoanResult updateLoan(Database& db, qint64 bookId, qint64 loanId, const QString& jktime, const LoanValues& values)
{
    const QString wrong = checkValues(values, LoanTexts::EditRequired);
    if (!wrong.isEmpty())
        return refused<UpdateLoanResult>(wrong);
    // ?5 is the new amount in fen. SET expressions all read the row as it was before the update.
    static const QString sql = QStringLiteral(
        "UPDATE jk_main SET jktime = ?1, name = ?2, ddh = ?3, lc = ?4, "
        "qqqq2 = CASE WHEN round(ifnull(qqqq1, 0) * 100) = ?5 THEN qqqq2 "
        "ELSE (round(ifnull(qqqq2, 0) * 100) + ?5 - round(ifnull(qqqq1, 0) * 100)) / 100.0 END, "
        "qqqq1 = CASE WHEN round(ifnull(qqqq1, 0) * 100) = ?5 THEN qqqq1 ELSE ?6 END, "
        "fl = ?7, bs = ?8 WHERE id = ?9 AND userid = ?10");
    UpdateLoanResult r;
    QString reason;
    const Outcome done = db.transaction([&] {
        // The old values are read first, for the log text, and to tell a loan that is gone from a
        // failed query.
        bool found = false;
        const Outcome read = db.query(QStringLiteral("SELECT qqqq1, qqqq2 FROM jk_main WHERE id = ? AND userid = ?"),
                                      {QVariant(loanId), QVariant(bookId)}, [&](const Row& row) {
                                          r.oldAmountFen = storedFen(row.real("qqqq1"));
                                          r.oldOwedFen = storedFen(row.real("qqqq2"));
                                          found = true;
                                          return false;
                                      });
        if (!read)
            return false;
        if (!found) {
            reason = LoanTexts::LoanGone;
            return false;
        }
        const Outcome updated = db.execute(
            sql, {jktime, values.name, values.ddh, values.type, QVariant(values.amountFen),
                  Money::fromFen(values.amountFen), values.account, values.note, QVariant(loanId), QVariant(bookId)});
        if (!updated)
            return false;
        // The owed amount was computed by the SQL, so it is read back; the reread outcome is
        // dropped, but a failed or empty read still fails the transaction.
        Outcome reread;
        return readOwed(db, bookId, loanId, &r.newOwedFen, &reread);
    });
    if (!done)
        return failed<UpdateLoanResult>(done, reason, LoanTexts::EditFailed);
    // The new amount comes from the input rather than being read back.
    r.newAmountFen = values.amountFen;
    r.ok = true;
    return r;
}

DeleteLoanResult deleteLoan(Database& db, qint64 bookId, qint64 loanId)
{
    QString reason;
    // Kept apart from reason so the result can mark this case as refused rather than failed.
    bool hasRepayments = false;
    const Outcome done = db.transaction([&] {
        qint64 repayments = 0;
        const Outcome counted =
            db.query(QStringLiteral("SELECT count(*) AS n FROM hk_list WHERE userid = ? AND jkid = ?"),
                     {QVariant(bookId), QVariant(loanId)}, [&](const Row& row) {
                         repayments = row.integer("n");
                         return false;
                     });
        if (!counted)
            return false;
        // Counting and deleting run in one transaction, so the deletion is decided on the count
        // read in that same transaction.
        if (repayments > 0) {
            hasRepayments = true;
            reason = LoanTexts::HasRepayments;
            return false;
        }
        const Outcome deleted = db.execute(QStringLiteral("DELETE FROM jk_main WHERE id = ? AND userid = ?"),
                                           {QVariant(loanId), QVariant(bookId)});
        // Zero changed rows means the loan was not in this book; the lambda then returns false
        // with LoanGone as the reason.
        if (deleted && deleted.changes != 1)
            reason = LoanTexts::LoanGone;
        return deleted && deleted.changes == 1;
    });
    if (!done) {
        DeleteLoanResult r = failed<DeleteLoanResult>(done, reason, LoanTexts::DeleteFailed);
        // refused is true only for the repayments case; a gone loan or a database failure leaves
        // it false.
        r.refused = hasRepayments;
        return r;
    }
    DeleteLoanResult r;
    r.ok = true;
    return r;
}

RepaymentsResult loadRepayments(Database& db, qint64 bookId, qint64 loanId)
{
    RepaymentsResult r;
    // The outstanding amount and the list are read with nothing in between.
    std::lock_guard lock(db.mutex());
    Outcome read;
    // A successful read that found no row is a refusal with LoanGone; a failed read is a database
    // failure.
    if (!readOwed(db, bookId, loanId, &r.owedFen, &read)) {
        if (read)
            return refused<RepaymentsResult>(LoanTexts::LoanGone);
        return failed<RepaymentsResult>(read, {}, LoanTexts::RepaymentsLoadFailed);
    }
    // Newest first by hktime, with id breaking ties between repayments at the same time.
    const Outcome done = db.query(
        QStringLiteral("SELECT id, jkid, name, hktime, hkqqqq, fl, bs FROM hk_list WHERE userid = ? AND jkid = ? "
                       "ORDER BY hktime DESC, id DESC"),
        {QVariant(bookId), QVariant(loanId)}, [&](const Row& row) {
            Repayment p{row.integer("id"),  row.integer("jkid"),           row.text("name"),
                        row.text("hktime"), storedFen(row.real("hkqqqq")), row.text("fl"),
                        row.text("bs")};
            // sumFen adds each row's amount after storedFen's rounding to fen.
            r.sumFen += p.amountFen;
            r.rows.push_back(std::move(p));
            return true;
        });
    if (!done)
        return failed<RepaymentsResult>(done, {}, LoanTexts::RepaymentsLoadFailed);
    r.ok = true;
    return r;
}

RepaymentResult registerRepayment(Database& db, qint64 bookId, qint64 loanId, const QString& hktime, qint64 amountFen,
                                  const QString& account, const QString& note)
{
    // Only a positive amount and an account are required here; comparing with the owed amount is
    // done by checkRepayment.
    if (amountFen <= 0)
        return refused<RepaymentResult>(LoanTexts::AmountMissing);
    if (account.trimmed().isEmpty())
        return refused<RepaymentResult>(LoanTexts::AccountMissing);
    RepaymentResult r;
    QString reason;
    const Outcome done = db.transaction([&] {
        // Copying from the stored loan also proves the loan is in this book.
        const Outcome inserted =
            db.execute(QStringLiteral("INSERT INTO hk_list (userid, name, jkid, hktime, hkqqqq, fl, bs) "
                                      "SELECT userid, name, id, ?, ?, ?, ? FROM jk_main WHERE id = ? AND userid = ?"),
                       {hktime, Money::fromFen(amountFen), account, note, QVariant(loanId), QVariant(bookId)});
        if (!inserted)
            return false;
        if (inserted.changes != 1) {
            reason = LoanTexts::LoanGone;
            return false;
        }
        r.repayment.id = inserted.insertId;
        // Worked example: owed 50.00 and amountFen 1234: (5000 - 1234) / 100.0 = 37.66.
        const Outcome updated = db.execute(
            QStringLiteral(
                "UPDATE jk_main SET qqqq2 = (round(ifnull(qqqq2, 0) * 100) - ?) / 100.0 WHERE id = ? AND userid = ?"),
            {QVariant(amountFen), QVariant(loanId), QVariant(bookId)});
        if (!updated)
            return false;
        bool found = false;
        // The name and the new owed amount are read after the update, for the returned repayment
        // and its log text.
        const Outcome read = db.query(QStringLiteral("SELECT name, qqqq2 FROM jk_main WHERE id = ? AND userid = ?"),
                                      {QVariant(loanId), QVariant(bookId)}, [&](const Row& row) {
                                          r.repayment.name = row.text("name");
                                          r.owedFen = storedFen(row.real("qqqq2"));
                                          found = true;
                                          return false;
                                      });
        return read && found;
    });
    if (!done)
        return failed<RepaymentResult>(done, reason, LoanTexts::RepayFailed);
    // These fields are filled from the inputs, which the insert stored as given.
    r.repayment.loanId = loanId;
    r.repayment.hktime = hktime;
    r.repayment.amountFen = amountFen;
    r.repayment.account = account;
    r.repayment.note = note;
    r.ok = true;
    return r;
}

RepaymentResult cancelRepayment(Database& db, qint64 bookId, qint64 loanId, qint64 repaymentId)
{
    RepaymentResult r;
    QString reason;
    const Outcome done = db.transaction([&] {
        bool found = false;
        // The amount given back is the one stored, as registering took it off, whatever its size.
        double storedYuan = 0;
        const Outcome read = db.query(QStringLiteral("SELECT id, jkid, name, hktime, hkqqqq, fl, bs FROM hk_list "
                                                     "WHERE id = ? AND userid = ? AND jkid = ?"),
                                      {QVariant(repaymentId), QVariant(bookId), QVariant(loanId)}, [&](const Row& row) {
                                          // The raw stored yuan is kept so the update adds back
                                          // round(storedYuan * 100), the same cents that
                                          // registering took off; the fen copy is only for the
                                          // result.
                                          storedYuan = row.real("hkqqqq");
                                          r.repayment = {row.integer("id"),  row.integer("jkid"),   row.text("name"),
                                                         row.text("hktime"), storedFen(storedYuan), row.text("fl"),
                                                         row.text("bs")};
                                          found = true;
                                          return false;
                                      });
        if (!read)
            return false;
        if (!found) {
            reason = LoanTexts::RepaymentGone;
            return false;
        }
        // The row was just read in this transaction, so the number of deleted rows is not checked.
        const Outcome deleted = db.execute(QStringLiteral("DELETE FROM hk_list WHERE id = ? AND userid = ?"),
                                           {QVariant(repaymentId), QVariant(bookId)});
        if (!deleted)
            return false;
        const Outcome updated = db.execute(QStringLiteral("UPDATE jk_main SET qqqq2 = (round(ifnull(qqqq2, 0) * 100) + "
                                                          "round(? * 100)) / 100.0 WHERE id = ? AND userid = ?"),
                                           {storedYuan, QVariant(loanId), QVariant(bookId)});
        if (!updated)
            return false;
        // The loan's row not being updated means it is gone from this book, and the transaction
        // fails with LoanGone.
        if (updated.changes != 1) {
            reason = LoanTexts::LoanGone;
            return false;
        }
        Outcome reread;
        return readOwed(db, bookId, loanId, &r.owedFen, &reread);
    });
    if (!done)
        return failed<RepaymentResult>(done, reason, LoanTexts::CancelFailed);
    r.ok = true;
    return r;
}

// The checks run in order: missing or non-positive amount, then account, then size. Example: 6000
// fen against 5000 owed gives OverAmount, while exactly 5000 is Ok.
RepaymentCheck checkRepayment(std::optional<qint64> amountFen, const QString& account, qint64 owedFen)
{
    if (!amountFen || *amountFen <= 0)
        return RepaymentCheck::AmountMissing;
    if (account.trimmed().isEmpty())
        return RepaymentCheck::AccountMissing;
    if (*amountFen > owedFen)
        return RepaymentCheck::OverAmount;
    return RepaymentCheck::Ok;
}

bool LoanCells::isEmpty() const
{
    // A row counts as empty only when all six cells are blank after trimming.
    for (const QString* cell : {&name, &ddh, &type, &amount, &account, &note}) {
        if (!cell->trimmed().isEmpty())
            return false;
    }
    return true;
}

// Two passes: a wrong type in any row is reported before a missing field in any row, so row one
// lacking a name and row two typed "x" gives TypeOnly.
QString checkNewLoanCells(const std::vector<LoanCells>& rows)
{
    for (const LoanCells& row : rows) {
        const QString type = row.type.trimmed();
        if (!row.isEmpty() && !type.isEmpty() && type != Lent && type != Borrowed)
            return LoanTexts::TypeOnly;
    }
    // Empty rows are skipped; ddh and note may stay blank, but name, type, amount and account are
    // required.
    for (const LoanCells& row : rows) {
        if (row.isEmpty())
            continue;
        for (const QString* cell : {&row.name, &row.type, &row.amount, &row.account}) {
            if (cell->trimmed().isEmpty())
                return LoanTexts::NewLoanRequired;
        }
    }
    return {};
}

QString addedLogContent(const AddLoansResult& added)
{
    // Built from the count and the lent and borrowed totals that addLoans summed, each formatted
    // with Money::formatFen.
    return QStringLiteral("共 ") + QString::number(added.count) + QStringLiteral(" 笔，借出") +
           Money::formatFen(added.lentFen) + QStringLiteral("元，借入") + Money::formatFen(added.borrowedFen) +
           QStringLiteral("元");
}

QString updatedLogContent(const UpdateLoanResult& u)
{
    // Shows the amount and the owed amount, each before and after the edit.
    return QStringLiteral("原") + Money::formatFen(u.oldAmountFen) + QStringLiteral("元，改成") +
           Money::formatFen(u.newAmountFen) + QStringLiteral("元；原未还：") + Money::formatFen(u.oldOwedFen) +
           QStringLiteral("元，改成未还：") + Money::formatFen(u.newOwedFen) + QStringLiteral("元");
}

QString deletedLogContent(const Loan& loan)
{
    // The wording differs for lent and borrowed loans; both name the other party and the loan's
    // amount.
    if (loan.isLent())
        return QStringLiteral("借出给 ") + loan.name + QStringLiteral(" 的 ") + Money::formatFen(loan.amountFen) +
               QStringLiteral("元");
    return QStringLiteral("从 ") + loan.name + QStringLiteral(" 那借入的 ") + Money::formatFen(loan.amountFen) +
           QStringLiteral("元");
}

QString repaidLogContent(const Repayment& p)
{
    // Takes only the first ten characters of hktime.
    return p.name + QStringLiteral(" 于") + p.hktime.left(10) + QStringLiteral("还款") + Money::formatFen(p.amountFen) +
           QStringLiteral("元。");
}

QString cancelledLogContent(const Repayment& p)
{
    // The cancel text is the repayment text with a prefix, so both log entries read alike.
    return QStringLiteral("取消") + repaidLogContent(p);
}

}  // namespace LoanBook
