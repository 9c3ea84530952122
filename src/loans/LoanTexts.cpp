/*
 * Builds the loans windows' texts that depend on values. Each sentence is joined from fixed
 * Chinese pieces, and amounts held in fen are turned into yuan text by Money::formatFen. List
 * cells are picked by column index. The functions keep no state and can be called in any order.
 * loanCell and repaymentCell are where both the list and the export get their cell text, so a
 * change to a column's text shows in both.
 */
#include "loans/LoanTexts.h"

#include "common/Money.h"

namespace LoanTexts {

using Money::formatFen;

QString totalsText(const LoanBook::LoanTotals& t)
{
    return QStringLiteral("当前记录总借出：") + formatFen(t.lentFen) + QStringLiteral(" 元，总未还入：") +
           formatFen(t.lentOwedFen) + QStringLiteral(" 元，总借入：") + formatFen(t.borrowedFen) +
           QStringLiteral(" 元，总未还出：") + formatFen(t.borrowedOwedFen) + QStringLiteral(" 元");
}

QString deleteQuestion(const LoanBook::Loan& loan)
{
    return QStringLiteral("是否要删除[") + loan.name + QStringLiteral("]") + loan.type + formatFen(loan.amountFen) +
           QStringLiteral("元的这笔借款记录？删除后无法恢复哦。");
}

QString continueQuestion(int stored)
{
    return QStringLiteral("已保存成功 ") + QString::number(stored) +
           QStringLiteral(" 笔借款，是否继续添加新借款记录？");
}

QString checkMessage(LoanBook::RepaymentCheck check)
{
    // Ok, and any value not listed, falls through to the empty string, which callers take as no
    // message to show.
    switch (check) {
    case LoanBook::RepaymentCheck::AmountMissing:
        return AmountMissing;
    case LoanBook::RepaymentCheck::AccountMissing:
        return AccountMissing;
    case LoanBook::RepaymentCheck::OverAmount:
        return OverAmountQuestion;
    case LoanBook::RepaymentCheck::Ok:
        break;
    }
    return {};
}

QString cancelQuestion(const LoanBook::Repayment& p)
{
    // left(10) keeps only the first ten characters of hktime, the yyyy-MM-dd part when hktime is a
    // whole timestamp.
    return QStringLiteral("确定要将") + p.hktime.left(10) + QStringLiteral("还款到") + p.account +
           QStringLiteral("的") + formatFen(p.amountFen) + QStringLiteral("元取消掉吗？");
}

QString registerCaption(qint64 owedFen)
{
    // Zero and a negative outstanding amount both count as paid off.
    return owedFen > 0 ? QStringLiteral("还款登记") : QStringLiteral("还款登记（已全部还清，无须再还款）");
}

QString remainingText(qint64 owedFen)
{
    if (owedFen > 0)
        return QStringLiteral("元，还款后还剩余 ") + formatFen(owedFen) + QStringLiteral(" 元未还。");
    return QStringLiteral("元，已全部还清。");
}

QString remainingAfter(qint64 owedFen, qint64 typedFen)
{
    // Example: owedFen 100000 with typedFen 40000 leaves 60000, shown as the remaining amount;
    // typedFen 120000 leaves -20000, which takes the all-cleared wording instead of a negative
    // remainder.
    const qint64 left = owedFen - typedFen;
    if (left > 0)
        return QStringLiteral("元，还款后还剩余 ") + formatFen(left) + QStringLiteral(" 元未还。");
    return QStringLiteral("元，还款后就全部清了。");
}

QString repaymentsCaption(int count, qint64 sumFen)
{
    // The count, not the sum, picks the bare caption, so repayments that add up to zero still show
    // their sum.
    if (count <= 0)
        return QStringLiteral("还款记录");
    return QStringLiteral("还款记录 （已还款：") + formatFen(sumFen) + QStringLiteral(" 元）");
}

QString loanCell(const LoanBook::Loan& loan, int number, int column)
{
    // Cases follow LoanColumns order; column 0 is the shown position passed in, not the loan id,
    // and an index past 8 gives an empty cell.
    switch (column) {
    case 0:
        return QString::number(number);
    case 1:
        return loan.name;
    case 2:
        return loan.jktime;
    case 3:
        return loan.ddh;
    case 4:
        return loan.type;
    case 5:
        return formatFen(loan.amountFen);
    case 6:
        return formatFen(loan.owedFen);
    case 7:
        return loan.account;
    case 8:
        return loan.note;
    default:
        return {};
    }
}

QString repaymentCell(const LoanBook::Repayment& p, int number, int column)
{
    // Cases follow RepaymentColumns order, with the same rules as loanCell.
    switch (column) {
    case 0:
        return QString::number(number);
    case 1:
        return p.hktime;
    case 2:
        return formatFen(p.amountFen);
    case 3:
        return p.account;
    case 4:
        return p.note;
    default:
        return {};
    }
}

}  // namespace LoanTexts
