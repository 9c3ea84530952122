#pragma once

#include "loans/LoanBook.h"

#include <QString>
#include <QStringList>

#include <array>

// The loans windows' texts that depend on data, the messages the rules give, the log items, and the list
// columns.
namespace LoanTexts {

// Log items.
inline const QString ItemAdded = QStringLiteral("添加借款");
inline const QString ItemEdited = QStringLiteral("修改借款");
inline const QString ItemDeleted = QStringLiteral("删除借款");
inline const QString ItemRepaid = QStringLiteral("还款登记");
inline const QString ItemCancelled = QStringLiteral("取消还款");

// Loans window.
inline const QString WelcomeStatus = QStringLiteral("欢迎使用《松果记账本》的借还款管理功能");
inline const QString LedgerApartStatus = QStringLiteral("借给别人为借出，借给自己为借入。借还款不计入流水账。");
inline const QString Loaded = QStringLiteral("加载完成");
inline const QString Sorting = QStringLiteral("正在排序……");
// The first rows are shown; their count and totals are still being read.
inline const QString Counting = QStringLiteral("正在统计笔数和合计……");
inline const QString TotalsCounting = QStringLiteral("合计统计中……");
inline const QString SelectToEdit = QStringLiteral("请先选择要修改的记录！");
inline const QString SelectToRepay = QStringLiteral("请先选择要还款的记录！");
inline const QString HasRepayments = QStringLiteral("该借款记录有还款信息，无法删除，请取消所有还款后再删除。");
inline const QString DeleteFailed = QStringLiteral("删除失败，请重新打开软件试试。");
// "当前记录总借出：… 元，总未还入：… 元，总借入：… 元，总未还出：… 元"
QString totalsText(const LoanBook::LoanTotals& totals);
// "是否要删除[张三]借出1000元的这笔借款记录？删除后无法恢复哦。"
QString deleteQuestion(const LoanBook::Loan& loan);

// Add-loans and edit-loan windows.
inline const QString TypeOnly = QStringLiteral("类型只能用[借出]或[借入]");
inline const QString NewLoanRequired = QStringLiteral("名字、类型、借款金额及收支账户为必填项，填好才能保存！");
inline const QString EditRequired = QStringLiteral("名字、借款金额、收支账户为必填项！");
QString continueQuestion(int stored);

// Repayment window.
inline const QString AmountMissing = QStringLiteral("还款金额还未输入呢？！");
inline const QString AccountMissing = QStringLiteral("收支账户必须选择的。");
inline const QString OverAmountQuestion = QStringLiteral("还款金额超过待还款金额了，确定输入无误吗？");
QString checkMessage(LoanBook::RepaymentCheck check);  // empty for Ok
// "确定要将2026-12-13还款到现金的400元取消掉吗？"
QString cancelQuestion(const LoanBook::Repayment& repayment);
// The caption of the 还款登记 group and its remaining label, from the outstanding amount.
QString registerCaption(qint64 owedFen);
QString remainingText(qint64 owedFen);
// The remaining label while an amount is typed (nothing typed counts as 0).
QString remainingAfter(qint64 owedFen, qint64 typedFen);
// "还款记录 （已还款：400 元）", or "还款记录" with no repayment.
QString repaymentsCaption(int count, qint64 sumFen);

// Database failures (the window may add SQLite's message).
inline const QString LoadFailed = QStringLiteral("借款记录加载失败，请重新打开软件试试。");
inline const QString AddFailed = QStringLiteral("借款保存失败，这批借款一笔也没有保存，请重新打开软件试试。");
inline const QString EditFailed = QStringLiteral("借款修改失败，请重新打开软件试试。");
inline const QString RepaymentsLoadFailed = QStringLiteral("还款记录加载失败，请重新打开软件试试。");
inline const QString RepayFailed = QStringLiteral("还款登记失败，请重新打开软件试试。");
inline const QString CancelFailed = QStringLiteral("取消还款失败，请重新打开软件试试。");
// The loan or repayment is no longer in the book (deleted or cancelled from another window).
inline const QString LoanGone = QStringLiteral("该借款记录已不存在，请重新加载借款列表。");
inline const QString RepaymentGone = QStringLiteral("该还款记录已不存在，可能已被取消。");

// List columns after the hidden id column, in order.
enum class Align { Left, Centre, Right };
struct Column {
    const char* title;  // UTF-8
    int width;
    Align align;
    bool timestamp = false;  // shows a whole Timestamp: at least as wide as one
};
inline constexpr std::array<Column, 9> LoanColumns{{
    {"序号", 60, Align::Centre},
    {"名字", 90, Align::Centre},
    {"借款日期", 120, Align::Centre, true},
    {"订单号", 120, Align::Centre},
    {"类型", 55, Align::Centre},
    {"借款金额", 100, Align::Centre},
    {"未还金额", 100, Align::Centre},
    {"收支账户", 120, Align::Centre},
    {"备注", 200, Align::Left},
}};
inline constexpr std::array<Column, 5> RepaymentColumns{{
    {"序号", 55, Align::Centre},
    {"还款日期", 110, Align::Centre, true},
    {"还款金额", 100, Align::Right},
    {"收支账户", 150, Align::Centre},
    {"备注", 390, Align::Left},
}};
template <size_t N>
QStringList titles(const std::array<Column, N>& columns)
{
    QStringList out;
    for (const Column& c : columns)
        out << QString::fromUtf8(c.title);
    return out;
}
// The text of a visible loans column (index into LoanColumns) of the row shown as number (from 1); the list
// and the export both take their cells from here.
QString loanCell(const LoanBook::Loan& loan, int number, int column);
QString repaymentCell(const LoanBook::Repayment& repayment, int number, int column);

}  // namespace LoanTexts
