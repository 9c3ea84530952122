#include "ledger/StatementImport.h"

#include "common/Timestamp.h"
#include "formats/TableExport.h"
#include "ledger/LedgerColumns.h"
#include "storage/Database.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace StatementImport {

namespace {

// A title as statements spell it in either width of brackets, without the blanks and tabs around it.
QString title(const QString& cell)
{
    QString t = cell.trimmed();
    t.replace(u'（', u'(');
    t.replace(u'）', u')');
    return t;
}

// A statement field: "/" is the statement's word for none; order numbers may end in a tab.
QString field(const QStringList& cells, int column)
{
    if (column < 0)
        return {};
    const QString t = cells.value(column).trimmed();
    return t == u"/" ? QString() : t;
}

int columnOf(const QStringList& titles, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* name : names) {
        const qsizetype i = titles.indexOf(QString::fromUtf16(name));
        if (i >= 0)
            return int(i);
    }
    return -1;
}

bool hasAll(const QStringList& titles, std::initializer_list<const char16_t*> names)
{
    return std::all_of(names.begin(), names.end(),
                       [&](const char16_t* n) { return titles.contains(QString::fromUtf16(n)); });
}

QStringList titlesOf(const StatementFile::Row& row)
{
    QStringList out;
    out.reserve(row.cells.size());
    for (const QString& c : row.cells)
        out << title(c);
    return out;
}

// The columns of a known statement, by their titles.
struct Columns {
    int time = -1, createdTime = -1, type = -1, counterparty = -1, goods = -1, direction = -1, amount = -1, method = -1,
        status = -1, number = -1, refund = -1, fundStatus = -1;
};

Columns columnsOf(Kind kind, const QStringList& t)
{
    Columns c;
    switch (kind) {
    case Kind::WeChat:
        c.time = columnOf(t, {u"交易时间"});
        c.type = columnOf(t, {u"交易类型"});
        c.counterparty = columnOf(t, {u"交易对方"});
        c.goods = columnOf(t, {u"商品"});
        c.direction = columnOf(t, {u"收/支"});
        c.amount = columnOf(t, {u"金额(元)", u"金额"});
        c.method = columnOf(t, {u"支付方式"});
        c.status = columnOf(t, {u"当前状态"});
        c.number = columnOf(t, {u"交易单号"});
        break;
    case Kind::Alipay:
        c.time = columnOf(t, {u"交易时间"});
        c.type = columnOf(t, {u"交易分类"});
        c.counterparty = columnOf(t, {u"交易对方"});
        c.goods = columnOf(t, {u"商品说明"});
        c.direction = columnOf(t, {u"收/支"});
        c.amount = columnOf(t, {u"金额", u"金额(元)"});
        c.method = columnOf(t, {u"收/付款方式"});
        c.status = columnOf(t, {u"交易状态"});
        c.number = columnOf(t, {u"交易订单号"});
        break;
    case Kind::AlipayOld:
        c.time = columnOf(t, {u"付款时间"});
        c.createdTime = columnOf(t, {u"交易创建时间"});
        c.type = columnOf(t, {u"类型"});
        c.counterparty = columnOf(t, {u"交易对方"});
        c.goods = columnOf(t, {u"商品名称"});
        c.direction = columnOf(t, {u"收/支"});
        c.amount = columnOf(t, {u"金额(元)"});
        c.status = columnOf(t, {u"交易状态"});
        c.number = columnOf(t, {u"交易号"});
        c.refund = columnOf(t, {u"成功退款(元)"});
        c.fundStatus = columnOf(t, {u"资金状态"});
        break;
    case Kind::OwnExport:
    case Kind::Other:
        break;
    }
    return c;
}

std::optional<Kind> knownHeader(const QStringList& t)
{
    if (hasAll(t, {u"交易时间", u"交易类型", u"交易对方", u"收/支", u"金额(元)", u"当前状态"}))
        return Kind::WeChat;
    if (hasAll(t, {u"交易时间", u"交易分类", u"交易对方", u"收/支", u"金额", u"交易状态"}))
        return Kind::Alipay;
    if (hasAll(t, {u"交易号", u"交易创建时间", u"付款时间", u"交易对方", u"金额(元)", u"收/支", u"交易状态"}))
        return Kind::AlipayOld;
    return std::nullopt;
}

bool isOwnTitleRow(const StatementFile::Row& row)
{
    QStringList t;
    for (const QString& c : row.cells)
        t << c.trimmed();
    return t == LedgerColumns::titles();
}

Reason statusReason(const QString& status)
{
    static const QRegularExpression refunded(QStringLiteral("退款|退还|退回"));
    static const QRegularExpression closed(QStringLiteral("关闭|失败|撤销|取消|未支付|未领取|拒绝|冻结"));
    static const QRegularExpression success(
        QStringLiteral("成功|已支付|已转账|已存入|已收|已到账|已完成|已入账|已汇出|已领取|已扣款"));
    if (status.isEmpty())
        return Reason::None;
    if (status.contains(refunded))
        return Reason::Refunded;
    if (status.contains(closed))
        return Reason::Closed;
    if (status.contains(success))
        return Reason::None;
    return Reason::Status;
}

enum class Direction { Income, Expense, Neutral };

void setAmount(Row& row, Direction direction, qint64 fen)
{
    if (fen < 0) {
        // A negative amount runs the other way: a negative expense is money coming back.
        fen = -fen;
        if (direction == Direction::Income)
            direction = Direction::Expense;
        else if (direction == Direction::Expense)
            direction = Direction::Income;
    }
    const QString amount = Money::formatFen(fen);
    const QString zero = QStringLiteral("0");
    // A neutral row (a transfer, a top-up) is shown as money going out, for the user to judge.
    row.cells[Income] = direction == Direction::Income ? amount : zero;
    row.cells[Expense] = direction == Direction::Income ? zero : amount;
    if (direction == Direction::Neutral)
        row.reason = Reason::Neutral;
    else if (row.reason == Reason::None && fen == 0)
        row.reason = Reason::Zero;
}

// A direction cell says more than its word at times ("贷 Cr", "借 Dr"): the whole cell, else its first word.
Direction directionOfWord(const ImportMapping& m, const QString& cell)
{
    const auto of = [&m](const QString& word) {
        return m.incomeWords.contains(word)    ? Direction::Income
               : m.expenseWords.contains(word) ? Direction::Expense
                                               : Direction::Neutral;
    };
    const QString whole = cell.trimmed();
    const Direction direction = of(whole);
    if (direction != Direction::Neutral)
        return direction;
    static const QRegularExpression apart(QStringLiteral("[\\s/（(]"));
    const QString first = whole.section(apart, 0, 0, QString::SectionSkipEmpty);
    return first == whole ? direction : of(first);
}

// An amount with a refund note after it, as shopping statements print it: "131.77(已退款89.84)" was paid
// 131.77 and got 89.84 back; "468.32(已全额退款)" came back whole.
struct RefundedAmount {
    qint64 kept = 0;  // what stayed paid; the amount paid where it came back whole
    bool whole = false;
    QString note;  // "(已退款89.84)", for the row's note
};

std::optional<RefundedAmount> refundedAmount(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(.*?)\\s*([（(]\\s*已(全额)?退款\\s*([^)）]*)[)）])$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<qint64> paid = amountFen(m.captured(1));
    if (!paid)
        return std::nullopt;
    RefundedAmount out;
    out.note = m.captured(2);
    out.whole = !m.captured(3).isEmpty();
    if (out.whole) {
        out.kept = *paid;
        return out;
    }
    const std::optional<qint64> back = amountFen(m.captured(4));
    if (!back || *back < 0 || *back > std::abs(*paid))
        return std::nullopt;
    out.kept = *paid < 0 ? *paid + *back : *paid - *back;
    return out;
}

bool isEmptyRow(const QStringList& cells)
{
    return std::all_of(cells.begin(), cells.end(), [](const QString& c) { return c.trimmed().isEmpty(); });
}

int filledCells(const QStringList& cells)
{
    return int(std::count_if(cells.begin(), cells.end(), [](const QString& c) { return !c.trimmed().isEmpty(); }));
}

// A file cut short ends in a record with fewer cells than its title row. Footer lines are short too, but
// none begins with a digit as a record's time or number does.
bool cutShort(const StatementFile::Row& last, const StatementFile::Row& titleRow)
{
    qsizetype titles = titleRow.cells.size();
    while (titles > 0 && titleRow.cells[titles - 1].trimmed().isEmpty())
        --titles;
    if (last.cells.size() >= titles)
        return false;
    const auto first =
        std::find_if(last.cells.begin(), last.cells.end(), [](const QString& c) { return !c.trimmed().isEmpty(); });
    if (first == last.cells.end())
        return false;
    const QChar c = first->trimmed().front();
    return c >= u'0' && c <= u'9';
}

// Why a line is not a transaction: a total or footer line, or a time or amount that cannot be read.
QString notTimeReason(const QStringList& cells, const QString& time)
{
    if (filledCells(cells) <= 2 || time.isEmpty())
        return QStringLiteral("不是交易记录");
    return QStringLiteral("时间“%1”无法识别").arg(time);
}

QString notAmountReason(const QString& amount)
{
    return QStringLiteral("金额“%1”无法识别").arg(amount);
}

// The digits of text[from, from + n) as a number, or -1 when any is not an ASCII digit.
int digitsAt(QStringView text, qsizetype from, qsizetype n)
{
    int value = 0;
    for (qsizetype i = from; i < from + n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// A wall-clock time as Timestamp text, without a trip through the local time zone: a statement's time is text
// and stays as it was written.
QString stampText(QDate day, QTime time)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", day.year(), day.month(), day.day(),
                  time.hour(), time.minute(), time.second());
    return QString::fromLatin1(buffer, 19);
}

// The date and time of "2023-03-01 09:05:33" (or with slashes), either of them invalid for an impossible date;
// nullopt for any other layout.
std::optional<std::pair<QDate, QTime>> plainFields(QStringView d)
{
    if (d.size() != 19 || d[4] != d[7] || (d[4] != u'-' && d[4] != u'/') || d[10] != u' ' || d[13] != u':' ||
        d[16] != u':')
        return std::nullopt;
    const int year = digitsAt(d, 0, 4), month = digitsAt(d, 5, 2), dayOfMonth = digitsAt(d, 8, 2);
    const int hour = digitsAt(d, 11, 2), minute = digitsAt(d, 14, 2), second = digitsAt(d, 17, 2);
    if (year < 0 || month < 0 || dayOfMonth < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    return std::pair{QDate(year, month, dayOfMonth), QTime(hour, minute, second)};
}

// The layout nearly every statement uses, read without a regular expression; nullopt for any other layout (it
// goes to the general reader), an empty text for an impossible date.
std::optional<QString> plainTimeText(QStringView d)
{
    const std::optional<std::pair<QDate, QTime>> at = plainFields(d);
    if (!at)
        return std::nullopt;
    const auto& [day, time] = *at;
    if (!day.isValid() || !time.isValid() || day.year() < 1900)
        return QString();
    return d[4] == u'-' ? d.toString() : stampText(day, time);
}

// "123.45", "¥123.45", "￥8": the amounts of nearly every statement, read without a regular expression; nullopt
// for anything else (it goes to the general reader).
std::optional<qint64> plainAmountFen(QStringView t)
{
    if (!t.isEmpty() && (t.front() == u'¥' || t.front() == u'￥'))
        t = t.sliced(1);
    const qsizetype point = t.indexOf(u'.');
    const qsizetype whole = point < 0 ? t.size() : point;
    const qsizetype decimals = point < 0 ? 0 : t.size() - point - 1;
    if (whole < 1 || whole > 10 || (point >= 0 && (decimals < 1 || decimals > 2)))
        return std::nullopt;
    qint64 fen = 0;
    for (qsizetype i = 0; i < whole; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        fen = fen * 10 + (c - u'0');
    }
    const int cents = decimals == 0 ? 0 : digitsAt(t, point + 1, decimals);
    if (cents < 0)
        return std::nullopt;
    return fen * 100 + (decimals == 1 ? cents * 10 : cents);
}

// The fixed parts of our notes, as UTF-8: the separator and the words before a number.
const QByteArray Separator = QByteArrayLiteral(" \xC2\xB7 ");

}  // namespace

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::WeChat:
        return QStringLiteral("微信支付");
    case Kind::Alipay:
        return QStringLiteral("支付宝");
    case Kind::AlipayOld:
        return QStringLiteral("支付宝（旧版）");
    case Kind::OwnExport:
        return QStringLiteral("松果记账本");
    case Kind::Other:
        return QStringLiteral("其他表格");
    }
    return {};
}

QString sourceWord(Kind kind)
{
    switch (kind) {
    case Kind::WeChat:
        return QStringLiteral("微信");
    case Kind::Alipay:
    case Kind::AlipayOld:
        return QStringLiteral("支付宝");
    case Kind::Other:
        return QStringLiteral("流水号");
    case Kind::OwnExport:
        break;
    }
    return {};
}

QString reasonText(Reason reason, const QString& status)
{
    switch (reason) {
    case Reason::None:
        return {};
    case Reason::Neutral:
        return QStringLiteral("不计收支");
    case Reason::Exists:
        return QStringLiteral("已存在");
    case Reason::Closed:
        return QStringLiteral("交易关闭或失败");
    case Reason::Refunded:
        return QStringLiteral("已退款");
    case Reason::Zero:
        return QStringLiteral("金额为0");
    case Reason::Status:
        return QStringLiteral("状态：") + status;
    case Reason::MaybeDuplicate:
        return QStringLiteral("可能重复");
    }
    return {};
}

QString timeText(const QString& date, const QString& clock)
{
    static const QRegularExpression dated(
        QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?"
                       "(?:(?:\\s+|T|\\s*日\\s*)(\\d{1,2})\\s*[:：时点]\\s*(\\d{1,2})(?:\\s*[:：分]\\s*(?:(\\d{1,2})(?:"
                       "\\.\\d+)?\\s*秒?)?)?)?$"));
    static const QRegularExpression compact(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:\\s*(\\d{2}):?(\\d{2})(?::?(\\d{2}))?)?$"));
    static const QRegularExpression timeOfDay(
        QStringLiteral("^(\\d{1,2})\\s*[:：时点]?\\s*(\\d{2})(?:\\s*[:：分]?\\s*(\\d{2})(?:\\.\\d+)?\\s*秒?)?$"));
    const QString d = date.trimmed();
    if (clock.isEmpty()) {
        if (std::optional<QString> plain = plainTimeText(d))
            return *plain;
    }
    QRegularExpressionMatch m = dated.match(d);
    if (!m.hasMatch())
        m = compact.match(d);
    QDate day;
    QTime time(0, 0, 0);
    if (m.hasMatch()) {
        day = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (m.lastCapturedIndex() >= 5 && !m.captured(4).isEmpty())
            time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    } else {
        // A spreadsheet's serial day number, where the cell kept no date format.
        bool ok = false;
        const double serial = d.toDouble(&ok);
        if (!ok || serial < 1 || serial > 2958465)
            return {};
        const QDateTime at = QDateTime::fromString(StatementFile::serialDateText(serial), Timestamp::Format);
        if (!at.isValid())
            return {};
        day = at.date();
        time = at.time();
    }
    const QString c = clock.trimmed();
    if (!c.isEmpty()) {
        const QRegularExpressionMatch t = timeOfDay.match(c);
        if (t.hasMatch()) {
            time = QTime(t.captured(1).toInt(), t.captured(2).toInt(), t.captured(3).toInt());
        } else {
            bool ok = false;
            const double fraction = c.toDouble(&ok);
            if (!ok || fraction < 0 || fraction >= 1)
                return {};
            time = QTime::fromString(StatementFile::serialDateText(fraction, false, false, true),
                                     QStringLiteral("HH:mm:ss"));
        }
    }
    if (!day.isValid() || !time.isValid() || day.year() < 1900)
        return {};
    return stampText(day, time);
}

std::optional<qint64> amountFen(const QString& text)
{
    static const QRegularExpression grouped(QStringLiteral("^\\d{1,3}(,\\d{3})+(\\.\\d+)?$"));
    if (const std::optional<qint64> plain = plainAmountFen(QStringView(text).trimmed()))
        return plain;
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'(') && t.endsWith(u')')) {
        negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    for (const char16_t* mark : {u"¥", u"￥", u"元", u"RMB", u"CNY", u" "})
        t.remove(QString::fromUtf16(mark));
    if (t.startsWith(u'-') || t.startsWith(u'−')) {
        negative = !negative;
        t = t.mid(1);
    } else if (t.startsWith(u'+')) {
        t = t.mid(1);
    }
    if (t.contains(u',')) {
        if (!grouped.match(t).hasMatch())
            return std::nullopt;
        t.remove(u',');
    }
    if (t.isEmpty() || t.startsWith(u'-') || t.startsWith(u'+'))
        return std::nullopt;
    const std::optional<qint64> fen = Money::parse(t);
    if (!fen)
        return std::nullopt;
    return negative ? -*fen : *fen;
}

QString noteText(const QString& goods, const QString& counterparty, const QString& source, const QString& number)
{
    // Our separator inside a part would move the counterparty; line breaks have no place in a note.
    const auto part = [](const QString& text) {
        QString t = text;
        t.replace(QStringLiteral(" · "), QStringLiteral(" "));
        t.replace(u'\r', u' ');
        t.replace(u'\n', u' ');
        t = t.trimmed();
        return t.isEmpty() ? QStringLiteral("/") : t;
    };
    if (number.isEmpty()) {
        if (goods.trimmed().isEmpty() && counterparty.trimmed().isEmpty())
            return {};
        return part(goods) + QStringLiteral(" · ") + part(counterparty);
    }
    return part(goods) + QStringLiteral(" · ") + part(counterparty) + QStringLiteral(" · ") + source +
           QLatin1Char(' ') + number;
}

Recognition recognise(const StatementFile::Table& table)
{
    Recognition r;
    if (table.rows.empty()) {
        r.error = QStringLiteral("文件“%1”中没有表格内容，无法导入。").arg(table.fileName);
        return r;
    }
    if (isOwnTitleRow(table.rows.front())) {
        r.kind = Kind::OwnExport;
        r.headerRow = 0;
        return r;
    }
    const int scan = int(std::min<size_t>(table.rows.size(), 200));
    bool claimsWeChat = false, claimsAlipay = false;
    // Only the lines above a table say what it is: a transaction may name 支付宝 as its counterparty.
    bool inTable = false;
    for (int i = 0; i < scan; ++i) {
        const StatementFile::Row& row = table.rows[size_t(i)];
        if (const std::optional<Kind> kind = knownHeader(titlesOf(row))) {
            r.kind = *kind;
            r.headerRow = i;
            return r;
        }
        inTable = inTable || filledCells(row.cells) >= 3;
        if (inTable)
            continue;
        for (const QString& c : row.cells) {
            claimsWeChat = claimsWeChat || c.contains(QStringLiteral("微信支付账单"));
            claimsAlipay = claimsAlipay || c.contains(QStringLiteral("支付宝交易记录")) ||
                           c.contains(QStringLiteral("支付宝（中国）")) || c.contains(QStringLiteral("支付宝账单"));
        }
    }
    if (claimsWeChat || claimsAlipay) {
        r.error = QStringLiteral(
                      "文件“%1”第%2行：这是%3账单，但到这一行为止找不到交易明细的表头，文件可能不完整，"
                      "无法导入。")
                      .arg(table.fileName)
                      .arg(table.rows[size_t(scan - 1)].line)
                      .arg(claimsWeChat ? QStringLiteral("微信支付") : QStringLiteral("支付宝"));
        return r;
    }
    r.kind = Kind::Other;
    return r;
}

ImportMapping guessMapping(const StatementFile::Table& table)
{
    ImportMapping m;
    const int scan = int(std::min<size_t>(table.rows.size(), 50));
    int widest = -1, widestCells = 0;
    for (int i = 0; i < scan; ++i) {
        const QStringList t = titlesOf(table.rows[size_t(i)]);
        const int filled = filledCells(t);
        if (filled > widestCells) {
            widest = i;
            widestCells = filled;
        }
        if (m.headerRow < 0 && filled >= 2 && std::any_of(t.begin(), t.end(), [](const QString& c) {
                return c.size() <= 12 && (c.contains(u"日期") || c.contains(u"时间") || c.endsWith(u"日"));
            }))
            m.headerRow = i;
    }
    if (m.headerRow < 0)
        m.headerRow = widest;
    if (m.headerRow < 0)
        return m;
    const QStringList t = titlesOf(table.rows[size_t(m.headerRow)]);
    const auto find = [&](std::initializer_list<const char16_t*> words,
                          std::initializer_list<const char16_t*> not_ = {}) {
        for (int c = 0; c < t.size(); ++c) {
            const QString& cell = t[c];
            if (cell.isEmpty() || cell.size() > 12)
                continue;
            const bool excluded = std::any_of(not_.begin(), not_.end(),
                                              [&](const char16_t* w) { return cell.contains(QString::fromUtf16(w)); });
            if (excluded)
                continue;
            for (const char16_t* w : words) {
                if (cell.contains(QString::fromUtf16(w)))
                    return c;
            }
        }
        return -1;
    };
    // Card statements name their days 交易日 and 记账日.
    int date = find({u"日期"});
    if (date < 0)
        date = find({u"交易日", u"记账日", u"入账日"});
    const int time = find({u"时间"});
    if (date >= 0 && time >= 0 && date != time) {
        m.time = date;
        m.clock = time;
    } else {
        m.time = date >= 0 ? date : time;
    }
    m.income = find({u"收入", u"贷方", u"存入"}, {u"收/支", u"收支"});
    m.expense = find({u"支出", u"借方", u"支取"}, {u"收/支", u"收支"});
    if (m.income < 0 || m.expense < 0) {
        m.income = m.expense = -1;
        // What was paid, where the table also gives the order's full amount.
        m.amount = find({u"实付"});
        if (m.amount < 0)
            m.amount = find({u"金额", u"发生额", u"交易额"}, {u"余额"});
        m.direction = find({u"收/支", u"收支", u"借贷", u"方向"});
    }
    m.counterparty = find({u"对方户名", u"交易对方", u"对方名称", u"对手", u"商户名称", u"商户", u"对方"},
                          {u"账号", u"卡号", u"行", u"单号"});
    m.note = find({u"摘要", u"备注", u"用途", u"附言", u"说明", u"描述", u"标题", u"商品"});
    m.category = find({u"类别", u"分类"});
    m.account = find({u"收支账户", u"本方账户", u"支付方式"});
    m.number = find({u"流水号", u"交易号", u"凭证号", u"交易订单号", u"交易单号", u"订单号"}, {u"商家", u"商户"});
    return m;
}

bool looksLikeStatement(const StatementFile::Table& table, int headerRow)
{
    // A column counts where at least half of its first filled cells are of the kind (a footer may be the rest).
    constexpr int Sample = 20;
    std::vector<int> filled, dates, amounts;
    int read = 0;
    for (size_t i = size_t(std::max(0, headerRow + 1)); i < table.rows.size() && read < Sample; ++i, ++read) {
        const QStringList& cells = table.rows[i].cells;
        if (size_t(cells.size()) > filled.size()) {
            filled.resize(size_t(cells.size()));
            dates.resize(size_t(cells.size()));
            amounts.resize(size_t(cells.size()));
        }
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const QString cell = cells[c].trimmed();
            if (cell.isEmpty())
                continue;
            ++filled[size_t(c)];
            // A plain number may be a day as well as an amount: it counts for both.
            if (!timeText(cell).isEmpty())
                ++dates[size_t(c)];
            if (amountFen(cell) || refundedAmount(cell))
                ++amounts[size_t(c)];
        }
    }
    const auto mostly = [&](const std::vector<int>& kind, size_t c) {
        return filled[c] > 0 && kind[c] * 2 >= filled[c];
    };
    for (size_t d = 0; d < filled.size(); ++d) {
        for (size_t a = 0; a < filled.size(); ++a) {
            if (d != a && mostly(dates, d) && mostly(amounts, a))
                return true;
        }
    }
    return false;
}

Parsed parse(const StatementFile::Table& table, const Recognition& recognition, const ImportMapping* mapping)
{
    Parsed out;
    out.kind = recognition.kind;
    const Kind kind = recognition.kind;
    const int headerRow = kind == Kind::Other ? (mapping ? mapping->headerRow : -1) : recognition.headerRow;
    if (!recognition.error.isEmpty()) {
        out.error = recognition.error;
        return out;
    }
    if (headerRow < 0 || size_t(headerRow) >= table.rows.size() || (kind == Kind::Other && !mapping->usable())) {
        out.error = QStringLiteral("文件“%1”的表格还没有指定时间和金额所在的列，无法导入。").arg(table.fileName);
        return out;
    }
    const Columns c = columnsOf(kind, titlesOf(table.rows[size_t(headerRow)]));
    const bool csv = table.format == StatementFile::Format::Csv;
    const QString source = sourceWord(kind);
    static const QRegularExpression stated(QStringLiteral("共\\s*(\\d+)\\s*笔记录"));
    int statedCount = -1;
    const auto lookForCount = [&](const QStringList& cells) {
        for (const QString& cell : cells) {
            const QRegularExpressionMatch m = stated.match(cell);
            if (m.hasMatch())
                statedCount = m.captured(1).toInt();
        }
    };
    for (int i = 0; i < headerRow; ++i)
        lookForCount(table.rows[size_t(i)].cells);

    out.rows.reserve(table.rows.size() - size_t(headerRow));
    // A statement has a handful of statuses: each is judged once.
    QHash<QString, Reason> reasons;
    for (size_t i = size_t(headerRow) + 1; i < table.rows.size(); ++i) {
        const StatementFile::Row& line = table.rows[i];
        const QStringList& cells = line.cells;
        if (isEmptyRow(cells)) {
            out.skipped << Skipped{line.line, QStringLiteral("空行")};
            continue;
        }
        Row row;
        row.line = line.line;
        row.cells = QStringList(ColumnCount);
        const auto skip = [&](const QString& reason) {
            out.skipped << Skipped{line.line, reason};
            lookForCount(cells);
        };

        if (kind == Kind::OwnExport) {
            const auto cell = [&](int column) {
                const QString text = cells.value(column);
                return csv ? TableExport::csvCellText(text) : text;
            };
            const QString time = timeText(cell(1));
            if (time.isEmpty()) {
                skip(notTimeReason(cells, cell(1)));
                continue;
            }
            const std::optional<qint64> income = Money::parse(cell(3));
            const std::optional<qint64> expense = Money::parse(cell(4));
            if (!income || !expense) {
                skip(notAmountReason(income ? cell(4) : cell(3)));
                continue;
            }
            row.cells = {time,    cell(2), Money::formatFen(*income), Money::formatFen(*expense), cell(5),
                         cell(6), cell(7)};
            if (*income == 0 && *expense == 0)
                row.reason = Reason::Zero;
            out.rows.push_back(std::move(row));
            continue;
        }

        if (kind == Kind::Other) {
            const ImportMapping& m = *mapping;
            QString refundNote;
            const QString time = timeText(cells.value(m.time), m.clock >= 0 ? cells.value(m.clock) : QString());
            if (time.isEmpty()) {
                skip(notTimeReason(cells, cells.value(m.time).trimmed()));
                continue;
            }
            row.cells[Time] = time;
            if (m.income >= 0 || m.expense >= 0) {
                const auto orZero = [&](int column) {
                    const QString text = field(cells, column);
                    return text.isEmpty() ? std::optional<qint64>(0) : amountFen(text);
                };
                const std::optional<qint64> income = orZero(m.income);
                const std::optional<qint64> expense = orZero(m.expense);
                if (!income || !expense) {
                    skip(notAmountReason(income ? cells.value(m.expense).trimmed() : cells.value(m.income).trimmed()));
                    continue;
                }
                // Banks print withdrawals in their own column, some with a minus sign.
                row.cells[Income] = Money::formatFen(std::abs(*income));
                row.cells[Expense] = Money::formatFen(std::abs(*expense));
                if (*income == 0 && *expense == 0)
                    row.reason = Reason::Zero;
            } else {
                const QString text = cells.value(m.amount).trimmed();
                const std::optional<RefundedAmount> refunded = refundedAmount(text);
                const std::optional<qint64> fen = refunded ? std::optional<qint64>(refunded->kept) : amountFen(text);
                if (!fen) {
                    skip(notAmountReason(text));
                    continue;
                }
                if (refunded) {
                    refundNote = refunded->note;
                    if (refunded->whole)
                        row.reason = Reason::Refunded;
                }
                Direction direction = *fen < 0 ? Direction::Expense : Direction::Income;
                qint64 value = *fen < 0 ? -*fen : *fen;
                if (m.direction >= 0) {
                    direction = directionOfWord(m, cells.value(m.direction));
                    value = *fen;
                } else if (m.positiveIsExpense) {
                    direction = *fen > 0 ? Direction::Expense : Direction::Income;
                }
                setAmount(row, direction, value);
            }
            row.statementCategory = field(cells, m.category);
            row.paymentMethod = field(cells, m.account);
            row.counterparty = field(cells, m.counterparty);
            row.goods = field(cells, m.note);
            if (!refundNote.isEmpty())
                row.goods = (row.goods + QLatin1Char(' ') + refundNote).trimmed();
            row.number = field(cells, m.number);
            row.cells[Note] = noteText(row.goods, row.counterparty, source, row.number);
            out.rows.push_back(std::move(row));
            continue;
        }

        QString timeCell = field(cells, c.time);
        if (timeCell.isEmpty())
            timeCell = field(cells, c.createdTime);
        const QString time = timeText(timeCell);
        if (time.isEmpty()) {
            skip(notTimeReason(cells, timeCell));
            continue;
        }
        const QString amountCell = field(cells, c.amount);
        const std::optional<qint64> fen = amountFen(amountCell);
        if (!fen) {
            skip(notAmountReason(amountCell));
            continue;
        }
        row.cells[Time] = time;
        row.status = field(cells, c.status);
        auto known = reasons.constFind(row.status);
        if (known == reasons.cend())
            known = reasons.insert(row.status, statusReason(row.status));
        row.reason = *known;
        if (c.refund >= 0) {
            const std::optional<qint64> refund = amountFen(field(cells, c.refund));
            if (refund && *refund != 0)
                row.reason = Reason::Refunded;
        }
        const QString word = field(cells, c.direction);
        Direction direction = word == u"收入"   ? Direction::Income
                              : word == u"支出" ? Direction::Expense
                                                : Direction::Neutral;
        if (field(cells, c.fundStatus) == u"资金转移")
            direction = Direction::Neutral;
        setAmount(row, direction, *fen);
        row.statementCategory = field(cells, c.type);
        row.paymentMethod = field(cells, c.method);
        row.counterparty = field(cells, c.counterparty);
        row.goods = field(cells, c.goods);
        row.number = field(cells, c.number);
        row.cells[Note] = noteText(row.goods, row.counterparty, source, row.number);
        out.rows.push_back(std::move(row));
    }
    out.statedCount = statedCount;
    // A generic table's footer may begin with a digit ("2024年3月31日打印"): there only a record whose time
    // reads is taken for one cut short.
    const StatementFile::Row& last = table.rows.back();
    const bool record = kind != Kind::Other || !timeText(last.cells.value(mapping->time).trimmed()).isEmpty();
    if (csv && record && cutShort(last, table.rows[size_t(headerRow)]))
        out.error = QStringLiteral("文件“%1”第%2行：文件在这一行中间断了，内容不完整，无法导入。")
                        .arg(table.fileName)
                        .arg(last.line);
    return out;
}

QString recordKey(const QString& time, qint64 incomeFen, qint64 expenseFen)
{
    return time + QLatin1Char('|') + QString::number(incomeFen) + QLatin1Char('|') + QString::number(expenseFen);
}

BookFacts scanBook(Database& db, qint64 bookId, const std::vector<Row>& rows)
{
    BookFacts facts;
    QSet<QByteArray> numbers, times, counterparties;
    QSet<QString> keys;
    qsizetype shortest = std::numeric_limits<qsizetype>::max();
    for (const Row& row : rows) {
        if (!row.number.isEmpty()) {
            numbers.insert(row.number.toUtf8());
            shortest = std::min(shortest, row.number.toUtf8().size());
        } else {
            times.insert(row.cells[Time].toUtf8());
            keys.insert(recordKey(row.cells[Time], Money::parse(row.cells[Income]).value_or(0),
                                  Money::parse(row.cells[Expense]).value_or(0)));
        }
        if (!row.counterparty.isEmpty())
            counterparties.insert(row.counterparty.toUtf8());
    }
    // Latest time and category seen for each counterparty.
    QHash<QByteArray, std::pair<QByteArray, QString>> latest;
    const QList<QByteArray> sources{QByteArrayLiteral("微信 "), QByteArrayLiteral("支付宝 "),
                                    QByteArrayLiteral("流水号 ")};
    const auto tokenChar = [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' ||
               ch == '-';
    };
    // Reading the table straight through beats a lookup per record through the book's index, unless the book
    // is a small part of the file.
    qint64 bookRecords = 0, lastId = 0;
    db.query(QStringLiteral("SELECT count(*) FROM main_tuvo WHERE userid = ?"), {QVariant(bookId)},
             [&](const ::Row& r) {
                 bookRecords = r.integer(0);
                 return false;
             });
    db.query(QStringLiteral("SELECT max(id) FROM main_tuvo"), {}, [&](const ::Row& r) {
        lastId = r.integer(0);
        return false;
    });
    const QString sql =
        bookRecords * 4 >= lastId
            ? QStringLiteral("SELECT addtime, lb, q1, q2, bs FROM main_tuvo NOT INDEXED WHERE userid = ?")
            : QStringLiteral("SELECT addtime, lb, q1, q2, bs FROM main_tuvo WHERE userid = ?");
    const Outcome done = db.query(sql, {QVariant(bookId)}, [&](const ::Row& record) {
        const QByteArrayView note = record.utf8(4);
        if (!numbers.isEmpty()) {
            // A number counts only whole: the run of number characters it stands in must be exactly it.
            qsizetype i = 0;
            const qsizetype n = note.size();
            while (i < n) {
                if (!tokenChar(note[i])) {
                    ++i;
                    continue;
                }
                const qsizetype start = i;
                while (i < n && tokenChar(note[i]))
                    ++i;
                if (i - start >= shortest) {
                    const QByteArray token = QByteArray::fromRawData(note.data() + start, i - start);
                    if (numbers.contains(token))
                        facts.numbers.insert(QString::fromUtf8(token));
                }
            }
        }
        if (!times.isEmpty()) {
            const QByteArrayView time = record.utf8(0);
            if (times.contains(QByteArray::fromRawData(time.data(), time.size()))) {
                const std::optional<qint64> income = Money::toFen(record.real(2));
                const std::optional<qint64> expense = Money::toFen(record.real(3));
                if (income && expense) {
                    const QString key = recordKey(record.text(0), *income, *expense);
                    if (keys.contains(key))
                        facts.equalRecords.insert(key);
                }
            }
        }
        if (!counterparties.isEmpty()) {
            const qsizetype last = note.lastIndexOf(QByteArrayView(Separator));
            if (last > 0) {
                const QByteArrayView tail = note.sliced(last + Separator.size());
                const bool numbered = std::any_of(sources.begin(), sources.end(),
                                                  [&](const QByteArray& s) { return tail.startsWith(s); });
                if (numbered) {
                    const QByteArrayView before = note.first(last);
                    const qsizetype previous = before.lastIndexOf(QByteArrayView(Separator));
                    const QByteArrayView party =
                        previous < 0 ? QByteArrayView() : before.sliced(previous + Separator.size());
                    const QByteArray key = QByteArray::fromRawData(party.data(), party.size());
                    if (!party.isEmpty() && counterparties.contains(key)) {
                        const QByteArrayView time = record.utf8(0);
                        auto it = latest.find(key);
                        if (it == latest.end() || it->first < time)
                            latest.insert(QByteArray(party.data(), party.size()),
                                          {QByteArray(time.data(), time.size()), record.text(1)});
                    }
                }
            }
        }
        return true;
    });
    if (!done) {
        facts.ok = false;
        facts.error = done.error;
        return facts;
    }
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
        if (!it->second.isEmpty())
            facts.latestCategories.insert(QString::fromUtf8(it.key()), it->second);
    }
    return facts;
}

void resolve(Kind kind, std::vector<Row>& rows, const BookFacts& facts, const Lists& lists, const ImportMemory& memory)
{
    const QString name = kindName(kind);
    const QSet<QString> categories(lists.categories.begin(), lists.categories.end());
    const QSet<QString> accounts(lists.accounts.begin(), lists.accounts.end());
    const QString handler = memory.handler(name);
    // Many rows share a statement category, a counterparty or a payment method: each is looked up once.
    QHash<QString, QString> byStatementCategory, byCounterparty, byMethod;
    const auto cached = [](QHash<QString, QString>& cache, const QString& key, const auto& find) {
        auto it = cache.constFind(key);
        if (it == cache.cend())
            it = cache.insert(key, find());
        return *it;
    };
    for (Row& row : rows) {
        if (kind != Kind::OwnExport) {
            QString category;
            if (categories.contains(row.statementCategory))
                category = row.statementCategory;
            // The counterparty says more than the statement's own category: 商户消费 is every shop.
            if (category.isEmpty())
                category = cached(byCounterparty, row.counterparty, [&] {
                    const QString chosen = memory.categoryForCounterparty(row.counterparty);
                    return chosen.isEmpty() ? facts.latestCategories.value(row.counterparty) : chosen;
                });
            if (category.isEmpty())
                category = cached(byStatementCategory, row.statementCategory,
                                  [&] { return memory.categoryForStatementCategory(name, row.statementCategory); });
            row.cells[Category] = category;
            row.cells[Account] =
                accounts.contains(row.paymentMethod)
                    ? row.paymentMethod
                    : cached(byMethod, row.paymentMethod, [&] { return memory.account(name, row.paymentMethod); });
            row.cells[Handler] = handler;
        }
        const bool exists = !row.number.isEmpty() && facts.numbers.contains(row.number);
        const bool equal = row.number.isEmpty() && facts.equalRecords.contains(recordKey(
                                                       row.cells[Time], Money::parse(row.cells[Income]).value_or(0),
                                                       Money::parse(row.cells[Expense]).value_or(0)));
        if (row.reason != Reason::Neutral) {
            if (exists)
                row.reason = Reason::Exists;
            else if (row.reason == Reason::None && equal)
                row.reason = Reason::MaybeDuplicate;
        }
        row.ticked = row.reason == Reason::None;
    }
}

void rememberCategory(ImportMemory& memory, Kind kind, const Row& row, const QString& category)
{
    // A statement's own category is too broad to stand for the user's choice where a counterparty can.
    if (row.counterparty.isEmpty())
        memory.setCategoryForStatementCategory(kindName(kind), row.statementCategory, category);
    else
        memory.setCategoryForCounterparty(row.counterparty, category);
}

PreviewResult preview(const StatementFile::Table& table, Database& db, qint64 bookId, const Lists& lists,
                      const ImportMemory& memory, const ImportMapping* mapping)
{
    PreviewResult out;
    const Recognition recognition = recognise(table);
    if (!recognition.error.isEmpty()) {
        out.error = recognition.error;
        return out;
    }
    std::optional<ImportMapping> chosen;
    QStringList titleRow;
    if (recognition.kind == Kind::Other) {
        if (mapping && mapping->usable()) {
            chosen = *mapping;
        } else {
            const int scan = int(std::min<size_t>(table.rows.size(), 50));
            for (int i = 0; i < scan && !chosen; ++i) {
                if (std::optional<ImportMapping> remembered = memory.mapping(table.rows[size_t(i)].cells)) {
                    remembered->headerRow = i;
                    if (remembered->usable())
                        chosen = remembered;
                }
            }
        }
        if (!chosen) {
            out.needsMapping = true;
            out.mapping = guessMapping(table);
            return out;
        }
        out.mapping = *chosen;
        titleRow = table.rows[size_t(std::min<int>(chosen->headerRow, int(table.rows.size()) - 1))].cells;
    }
    Parsed parsed = parse(table, recognition, chosen ? &*chosen : nullptr);
    if (!parsed.error.isEmpty()) {
        out.error = parsed.error;
        return out;
    }
    const BookFacts facts = scanBook(db, bookId, parsed.rows);
    if (!facts.ok) {
        out.error = QStringLiteral("读取账本失败：") + facts.error;
        return out;
    }
    resolve(recognition.kind, parsed.rows, facts, lists, memory);
    Preview p;
    p.fileName = table.fileName;
    p.kind = recognition.kind;
    p.rows = std::move(parsed.rows);
    p.skipped = std::move(parsed.skipped);
    p.statedCount = parsed.statedCount;
    p.titleRow = titleRow;
    out.preview = std::move(p);
    return out;
}

namespace {

QList<GridBatch::Column> batchColumns()
{
    QList<GridBatch::Column> columns;
    for (int c = 0; c < ColumnCount; ++c)
        columns << GridBatch::Column{RecordFields::name(c), c == Income || c == Expense, c == Time, {}};
    return columns;
}

bool isTimestamp(const QString& text)
{
    const std::optional<std::pair<QDate, QTime>> at = plainFields(text);
    return at && text[4] == u'-' && at->first.isValid() && at->second.isValid();
}

}  // namespace

Check check(const QList<FileBatch>& files)
{
    const QList<GridBatch::Column> columns = batchColumns();
    for (const FileBatch& file : files) {
        for (qsizetype i = 0; i < file.rows.size(); ++i) {
            const int gridRow = file.gridRows.value(i, int(i));
            const QStringList& cells = file.rows[i];
            if (!isTimestamp(cells.value(Time).trimmed()))
                return {false,
                        QStringLiteral("第%1行的“时间”不是有效的时间（例如 2023-03-01 09:05:33），请改正后再导入。")
                            .arg(gridRow + 1),
                        gridRow, Time};
            const GridBatch::Result one = GridBatch::checkRow(cells, columns, gridRow);
            if (one.ok())
                continue;
            const QString column = RecordFields::name(one.badColumn);
            QString message =
                one.problem == GridBatch::Problem::NotAnAmount
                    ? GridBatch::notAnAmountMessage(gridRow, column, QStringLiteral("导入"))
                    : QStringLiteral("第%1行的“%2”不能为空，请改正后再导入。").arg(gridRow + 1).arg(column);
            return {false, message, gridRow, one.badColumn};
        }
    }
    return {};
}

int withoutCategory(const QList<FileBatch>& files)
{
    int n = 0;
    for (const FileBatch& file : files) {
        for (const QStringList& cells : file.rows)
            n += cells.value(Category).trimmed().isEmpty() ? 1 : 0;
    }
    return n;
}

QString logContent(int count, const Money::Total& income, const Money::Total& expense, const QString& fileName)
{
    return QStringLiteral("共 ") + QString::number(count) + QStringLiteral(" 笔，+") + income.text() +
           QStringLiteral("元，-") + expense.text() + QStringLiteral("元，来自 ") + fileName;
}

Stored store(Database& db, qint64 bookId, const QList<FileBatch>& files)
{
    Stored out;
    const Check checked = check(files);
    if (!checked.ok) {
        out.error = checked.message;
        return out;
    }
    const QList<GridBatch::Column> columns = batchColumns();
    static const QString sql = QStringLiteral(
        "INSERT INTO main_tuvo (addtime, lb, q1, q2, fl, bs, userid, ljr) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    QStringList contents;
    int count = 0;
    const Outcome done = db.transaction([&] {
        for (const FileBatch& file : files) {
            Money::Total income, expense;
            for (const QStringList& cells : file.rows) {
                const GridBatch::Row row = GridBatch::checkRow(cells, columns).rows.front();
                income.addFen(row.fen[Income]);
                expense.addFen(row.fen[Expense]);
                // A note is kept as the file had it: our own exports bring back a note that begins with a blank.
                const QString note = cells.value(Note).trimmed().isEmpty() ? QString() : cells.value(Note);
                if (!db.execute(sql, {row.texts[Time], row.texts[Category], Money::fromFen(row.fen[Income]),
                                      Money::fromFen(row.fen[Expense]), row.texts[Account], note, QVariant(bookId),
                                      row.texts[Handler]}))
                    return false;
            }
            if (!file.rows.isEmpty())
                contents << logContent(int(file.rows.size()), income, expense, file.fileName);
            count += int(file.rows.size());
        }
        return true;
    });
    if (!done) {
        out.error = done.error;
        return out;
    }
    out.ok = true;
    out.logContents = contents;
    out.count = count;
    return out;
}

}  // namespace StatementImport
