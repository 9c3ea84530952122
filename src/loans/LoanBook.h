#pragma once

#include "loans/LoanFilter.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class Database;

// Loans and repayments of one account book. Amounts are whole fen here; the tables hold DOUBLE yuan
// (fen / 100.0) and are read back rounded to fen, so no text ever shows a floating-point residue.
// Every statement binds the book's id: a row of another book is never read or changed.
namespace LoanBook {

inline const QString Lent = QStringLiteral("借出");
inline const QString Borrowed = QStringLiteral("借入");

// One jk_main row as the loans list shows it; the loan the edit and repayment windows are opened for.
struct Loan {
    qint64 id = 0;
    QString name;    // counterparty
    QString jktime;  // Timestamp text
    QString ddh;     // order number
    QString type;    // 借出 or 借入
    qint64 amountFen = 0;
    qint64 owedFen = 0;  // outstanding: the amount minus its repayments
    QString account;
    QString note;

    bool isLent() const { return type == Lent; }
    bool isCleared() const { return owedFen <= 0; }
};

struct LoanTotals {
    qint64 lentFen = 0;
    qint64 lentOwedFen = 0;  // 未还入
    qint64 borrowedFen = 0;
    qint64 borrowedOwedFen = 0;  // 未还出
    void add(const Loan& loan);
};

struct LoanList {
    std::vector<Loan> rows;
    LoanTotals totals;
};

// A loan as the add-loans grid or the edit-loan window gives it.
struct LoanValues {
    QString name;
    QString ddh;
    QString type;
    qint64 amountFen = 0;
    QString account;
    QString note;
};

struct Repayment {
    qint64 id = 0;
    qint64 loanId = 0;
    QString name;    // counterparty, copied from the loan when registered
    QString hktime;  // Timestamp text
    qint64 amountFen = 0;
    QString account;
    QString note;
};

// error is the text to show. A database failure carries SQLite's message in dbError and a fixed text in
// error, never a message about the input.
struct Result {
    bool ok = false;
    QString error;
    QString dbError;
    explicit operator bool() const { return ok; }
};

struct LoanListResult : Result {
    std::shared_ptr<const LoanList> list;
};

struct AddLoansResult : Result {
    int count = 0;
    qint64 lentFen = 0;
    qint64 borrowedFen = 0;
};

// The stored amounts before and after, which the log entry names.
struct UpdateLoanResult : Result {
    qint64 oldAmountFen = 0;
    qint64 newAmountFen = 0;
    qint64 oldOwedFen = 0;
    qint64 newOwedFen = 0;
};

struct DeleteLoanResult : Result {
    bool refused = false;  // the loan has repayments
};

struct RepaymentsResult : Result {
    std::vector<Repayment> rows;  // newest first
    qint64 sumFen = 0;
    qint64 owedFen = 0;  // the loan's stored outstanding amount
};

// The repayment registered or cancelled, as stored, and the loan's outstanding amount after the change.
struct RepaymentResult : Result {
    Repayment repayment;
    qint64 owedFen = 0;
};

// A stored amount in fen. A value beyond what anyone can type (only a damaged or foreign file holds one) counts
// as the largest amount of its sign, so sums stay in range.
qint64 storedFen(double yuan);

// Runs the list statement. Safe on a worker thread: it touches nothing but db.
LoanListResult loadLoans(Database& db, qint64 bookId, const LoanFilter& filter);

// The whole batch in one transaction, every row with jktime: all stored or none.
AddLoansResult addLoans(Database& db, qint64 bookId, const QString& jktime, const std::vector<LoanValues>& rows);

// Stores the edited loan. The outstanding amount moves by the change of the amount, taken against the stored
// amount inside the statement, so an edit never undoes a repayment registered meanwhile. An unchanged
// amount leaves both stored amounts as they are.
UpdateLoanResult updateLoan(Database& db, qint64 bookId, qint64 loanId, const QString& jktime,
                            const LoanValues& values);

// Refused while the loan has repayments.
DeleteLoanResult deleteLoan(Database& db, qint64 bookId, qint64 loanId);

RepaymentsResult loadRepayments(Database& db, qint64 bookId, qint64 loanId);

// Inserts the repayment and lowers the stored outstanding amount in one transaction. The counterparty is
// copied from the stored loan.
RepaymentResult registerRepayment(Database& db, qint64 bookId, qint64 loanId, const QString& hktime, qint64 amountFen,
                                  const QString& account, const QString& note);

// Deletes the repayment and raises the stored outstanding amount by its stored amount, in one transaction.
// A repayment already cancelled (from another window) changes nothing.
RepaymentResult cancelRepayment(Database& db, qint64 bookId, qint64 loanId, qint64 repaymentId);

// The checks of 确定还款 in their order; the first that fails decides.
enum class RepaymentCheck { Ok, AmountMissing, AccountMissing, OverAmount };
// amountFen: nullopt when nothing is typed; 0 or below counts as not entered. OverAmount is a question:
// the repayment may still be stored when the user confirms it.
RepaymentCheck checkRepayment(std::optional<qint64> amountFen, const QString& account, qint64 owedFen);

// One row of the add-loans grid as typed.
struct LoanCells {
    QString name;
    QString ddh;
    QString type;
    QString amount;
    QString account;
    QString note;
    bool isEmpty() const;
};
// The checks of 确定添加 over all rows before anything is stored: the message of the first failing check,
// empty when every filled row may be stored. Empty rows are skipped. Amounts are only checked for being
// filled here; parsing them is the window's.
QString checkNewLoanCells(const std::vector<LoanCells>& rows);

// Log contents of the operations above.
QString addedLogContent(const AddLoansResult& added);
QString updatedLogContent(const UpdateLoanResult& updated);
QString deletedLogContent(const Loan& loan);
QString repaidLogContent(const Repayment& repayment);
QString cancelledLogContent(const Repayment& repayment);

}  // namespace LoanBook
