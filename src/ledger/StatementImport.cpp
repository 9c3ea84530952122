/*
 * Turns a bank or payment statement table into ledger rows for preview, then stores the rows the
 * user keeps in an account book. preview runs the pipeline. recognise finds a known layout and its
 * header row; failing that, a user or remembered mapping is used, or guessMapping offers one.
 * parse reads each row below the header into the seven record cells, plus statement facts and skip
 * reasons. scanBook then reads the book's records once for numbers, equal records and
 * counterparties' latest categories, and resolve fills category, account and handler and sets each
 * row's reason and tick. check and store validate the edited grid rows and insert them in one
 * database transaction.
 */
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
    // Full-width brackets become ASCII ones, so a layout lists each title once: 金额（元） matches
    // 金额(元).
    QString t = cell.trimmed();
    t.replace(u'（', u'(');
    t.replace(u'）', u')');
    return t;
}

// A statement field: "/" is the statement's word for none; order numbers may end in a tab.
QString field(const QStringList& cells, int column)
{
    // A negative column is a field the header or mapping did not give, and it reads as empty. So
    // does a column past the row's end, since value() gives an empty string there.
    if (column < 0)
        return {};
    const QString t = cells.value(column).trimmed();
    return t == u"/" ? QString() : t;
}

QStringList titlesOf(const StatementFile::Row& row)
{
    QStringList out;
    out.reserve(row.cells.size());
    for (const QString& c : row.cells)
        out << title(c);
    return out;
}

// A layout's columns found in a header row, or a mapping's: what one loop reads a row by.
struct Reading {
    // layout is null when the reading comes from a user mapping. Each index is -1 where its field
    // was not found, which field() reads as empty.
    const Layout* layout = nullptr;
    int time = -1, clock = -1, laterTime = -1, amount = -1, income = -1, expense = -1, direction = -1, type = -1,
        method = -1, status = -1, number = -1, refund = -1, fundStatus = -1, handler = -1;
    // Fields that may span several columns: counterparty takes the first filled one, and goods
    // joins all distinct ones.
    QList<int> counterparty, goods;
    StatementLayouts::Direction rule = StatementLayouts::Direction::Signed;
    QStringList incomeWords, expenseWords;
    bool refundNotes = false;
    // Set for the program's own export, whose rows parse reads in a separate branch with its own
    // cell rules.
    bool own = false;
    int titleYear = 0, titleMonth = 0;  // where days come without a year
    QString numberWord;
};

// Indexes come in the order of names, not of the header, so a layout's list order decides which
// column columnOf and firstFilled prefer.
QList<int> columnsOf(const QStringList& titles, const QStringList& names)
{
    QList<int> out;
    for (const QString& name : names) {
        const qsizetype i = titles.indexOf(name);
        if (i >= 0)
            out << int(i);
    }
    return out;
}

// A field of one column: the first of its titles the header has.
int columnOf(const QStringList& titles, const QStringList& names)
{
    // -1 when the header has none of the titles.
    return columnsOf(titles, names).value(0, -1);
}

Reading readingOf(const Layout& l, const StatementFile::Table& table, int headerRow)
{
    // Titles are normalised as in recognise, so a header that matched there yields the same
    // columns here.
    const QStringList t = titlesOf(table.rows[size_t(headerRow)]);
    Reading r;
    r.layout = &l;
    r.time = columnOf(t, l.time);
    r.clock = columnOf(t, l.clock);
    r.laterTime = columnOf(t, l.laterTime);
    r.amount = columnOf(t, l.amount);
    r.income = columnOf(t, l.income);
    r.expense = columnOf(t, l.expense);
    r.direction = columnOf(t, l.direction);
    r.type = columnOf(t, l.type);
    r.method = columnOf(t, l.method);
    r.status = columnOf(t, l.status);
    r.number = columnOf(t, l.number);
    r.refund = columnOf(t, l.refund);
    r.fundStatus = columnOf(t, l.fundStatus);
    r.handler = columnOf(t, l.handler);
    r.counterparty = columnsOf(t, l.counterparty);
    r.goods = columnsOf(t, l.goods);
    r.rule = l.rule;
    r.incomeWords = l.incomeWords;
    r.expenseWords = l.expenseWords;
    r.refundNotes = l.refundNotes;
    r.own = l.ownExport;
    r.numberWord = l.numberWord;
    // Only rows above the header are searched, and the search stops at the first row holding a
    // match. A title "2024年1月账单" gives titleYear 2024 and titleMonth 1.
    if (l.yearFromTitle) {
        static const QRegularExpression month(QStringLiteral("(\\d{4})\\s*年\\s*(\\d{1,2})\\s*月"));
        for (int i = 0; i < headerRow && r.titleYear == 0; ++i) {
            for (const QString& cell : table.rows[size_t(i)].cells) {
                const QRegularExpressionMatch m = month.match(cell);
                if (m.hasMatch()) {
                    r.titleYear = m.captured(1).toInt();
                    r.titleMonth = m.captured(2).toInt();
                    break;
                }
            }
        }
    }
    return r;
}

// A mapping has no layout, so refund notes are always read and the generic number word labels
// order numbers. Its note column is read as goods.
Reading readingOf(const ImportMapping& m)
{
    using StatementLayouts::Direction;
    Reading r;
    r.time = m.time;
    r.clock = m.clock;
    r.amount = m.amount;
    r.income = m.income;
    r.expense = m.expense;
    r.direction = m.direction;
    r.type = m.category;
    r.method = m.account;
    r.number = m.number;
    if (m.counterparty >= 0)
        r.counterparty << m.counterparty;
    if (m.note >= 0)
        r.goods << m.note;
    // Income or expense columns take precedence over a direction column, which takes precedence
    // over the sign. CardSigned applies only where the mapping marks positive amounts as spending.
    r.rule = m.income >= 0 || m.expense >= 0 ? Direction::TwoColumns
             : m.direction >= 0              ? Direction::Words
             : m.positiveIsExpense           ? Direction::CardSigned
                                             : Direction::Signed;
    r.incomeWords = m.incomeWords;
    r.expenseWords = m.expenseWords;
    r.refundNotes = true;
    r.numberWord = StatementLayouts::OtherNumberWord;
    return r;
}

bool isHeaderOf(const Layout& l, const QStringList& titles)
{
    // Every header title of the layout must appear somewhere in the row; extra columns and any
    // order are allowed.
    return std::all_of(l.header.begin(), l.header.end(), [&](const QString& h) { return titles.contains(h); });
}

// The program's own export must match exactly: the row's trimmed cells, less trailing empty ones,
// must equal the layout header in order.
bool isOwnTitleRow(const Layout& l, const StatementFile::Row& row)
{
    QStringList t;
    for (const QString& c : row.cells)
        t << c.trimmed();
    while (!t.isEmpty() && t.back().isEmpty())
        t.removeLast();
    return t == l.header;
}

Reason statusReason(const QString& status)
{
    static const QRegularExpression refunded(QStringLiteral("退款|退还|退回"));
    static const QRegularExpression closed(QStringLiteral("关闭|失败|撤销|取消|未支付|未领取|拒绝|冻结"));
    static const QRegularExpression success(
        QStringLiteral("成功|已支付|已转账|已存入|已收|已到账|已完成|已入账|已汇出|已领取|已扣款"));
    // The order of checks matters. A status naming both a refund and success, such as 退款成功, is
    // Refunded because refund words are tested first. An unknown non-empty status yields Status,
    // so reasonText can quote it.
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

// Writes fen into the income or expense cell by direction. A negative value flips the direction,
// so an Expense of -500 fen becomes income of 500 fen.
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
    // A neutral row (a transfer, a top-up) goes in neither column: the user gives it its direction.
    row.cells[Income] = direction == Direction::Income ? amount : QString();
    row.cells[Expense] = direction == Direction::Expense ? amount : QString();
    // A neutral row overrides any earlier reason. A zero amount marks the row only when nothing
    // else has, so a closed order of 0 stays Closed.
    if (direction == Direction::Neutral) {
        row.neutralFen = fen;
        row.reason = Reason::Neutral;
    } else if (row.reason == Reason::None && fen == 0)
        row.reason = Reason::Zero;
}

// A direction cell says more than its word at times ("贷 Cr", "借 Dr"): the whole cell, else its first word.
Direction directionOfWord(const QStringList& incomeWords, const QStringList& expenseWords, const QString& cell)
{
    // Income words are checked first, so a word on both lists counts as income; a word on neither
    // list is Neutral.
    const auto of = [&](const QString& word) {
        return incomeWords.contains(word)    ? Direction::Income
               : expenseWords.contains(word) ? Direction::Expense
                                             : Direction::Neutral;
    };
    const QString whole = cell.trimmed();
    const Direction direction = of(whole);
    if (direction != Direction::Neutral)
        return direction;
    // For "贷 Cr" the whole cell matches no list, so the text before the first blank, slash or
    // opening bracket (贷) is tried. A cell without a separator is not looked up twice.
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

// For "131.77(已退款89.84)", paid is 13177 fen, back is 8984 and kept is 4193. For a negative paid,
// back is added instead, so -131.77 keeps -4193. An unreadable refund, or one larger than the
// amount paid, means the text is not this form.
std::optional<RefundedAmount> refundedAmount(const QString& text)
{
    // Group 1 is the amount before the note, group 2 the whole bracketed note, group 3 is present
    // only for 全额, and group 4 is the refunded amount. Brackets of either width are accepted.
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
    // True also for a row with no cells at all.
    return std::all_of(cells.begin(), cells.end(), [](const QString& c) { return c.trimmed().isEmpty(); });
}

// Counts cells with text after trimming. Three or more mark a table row rather than a title line
// or total.
int filledCells(const QStringList& cells)
{
    return int(std::count_if(cells.begin(), cells.end(), [](const QString& c) { return !c.trimmed().isEmpty(); }));
}

// A file cut short ends in a record with fewer cells than its title row. Footer lines are short too, but
// none begins with a digit as a record's time or number does.
bool cutShort(const StatementFile::Row& last, const StatementFile::Row& titleRow)
{
    // Trailing empty titles are not counted, so a header ending in blank cells does not make every
    // full record look short.
    qsizetype titles = titleRow.cells.size();
    while (titles > 0 && titleRow.cells[titles - 1].trimmed().isEmpty())
        --titles;
    if (last.cells.size() >= titles)
        return false;
    const auto first =
        std::find_if(last.cells.begin(), last.cells.end(), [](const QString& c) { return !c.trimmed().isEmpty(); });
    if (first == last.cells.end())
        return false;
    // The first non-blank cell decides: a record starts with its time or number, a footer line
    // with words.
    const QChar c = first->trimmed().front();
    return c >= u'0' && c <= u'9';
}

// Why a line is not a transaction: a total or footer line, or a time or amount that cannot be read.
QString notTimeReason(const QStringList& cells, const QString& time)
{
    // A total line ("合计") names no time at all.
    const bool digits = std::any_of(time.begin(), time.end(), [](QChar c) { return c.isDigit(); });
    // Rows with at most two filled cells, or a time cell without a digit, are reported as not
    // records; otherwise the time text is quoted as unreadable.
    if (filledCells(cells) <= 2 || !digits)
        return QStringLiteral("不是交易记录");
    return QStringLiteral("时间“%1”无法识别").arg(time);
}

QString notAmountReason(const QString& amount)
{
    return QStringLiteral("金额“%1”无法识别").arg(amount);
}

constexpr double MinSerialDay = 3653;  // 1910-01-01

// The digits of text[from, from + n) as a number, or -1 when any is not an ASCII digit.
int digitsAt(QStringView text, qsizetype from, qsizetype n)
{
    // Only digits are checked; callers pass fixed widths of at most four, so the value cannot
    // overflow.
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
    // With a four-digit year the formatted text is exactly the 19 characters taken.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", day.year(), day.month(), day.day(),
                  time.hour(), time.minute(), time.second());
    return QString::fromLatin1(buffer, 19);
}

// The date and time of "2023-03-01 09:05:33" (or with slashes), either of them invalid for an impossible date;
// nullopt for any other layout.
std::optional<std::pair<QDate, QTime>> plainFields(QStringView d)
{
    // Both date separators must agree and be a dash or a slash, so "2023-03/01 09:05:33" is
    // refused. A non-digit anywhere then yields nullopt rather than a bad date.
    if (d.size() != 19 || d[4] != d[7] || (d[4] != u'-' && d[4] != u'/') || d[10] != u' ' || d[13] != u':' ||
        d[16] != u':')
        return std::nullopt;
    const int year = digitsAt(d, 0, 4), month = digitsAt(d, 5, 2), dayOfMonth = digitsAt(d, 8, 2);
    const int hour = digitsAt(d, 11, 2), minute = digitsAt(d, 14, 2), second = digitsAt(d, 17, 2);
    if (year < 0 || month < 0 || dayOfMonth < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // Impossible values such as month 13 give an invalid QDate or QTime, which the caller rejects.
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
    // An impossible date returns an empty text, not nullopt, so timeText does not try its other
    // readers on it.
    if (!day.isValid() || !time.isValid() || day.year() < 1900)
        return QString();
    // The dash form is already Timestamp text and is returned as it is; the slash form is rebuilt
    // with dashes.
    return d[4] == u'-' ? d.toString() : stampText(day, time);
}

// "123.45", "¥123.45", "￥8": the amounts of nearly every statement, read without a regular expression; nullopt
// for anything else (it goes to the general reader).
std::optional<qint64> plainAmountFen(QStringView t)
{
    // One leading yuan sign of either width is dropped. Signs, grouping and blanks are not handled
    // here, so "-5" and "1,000" go to amountFen's general path.
    if (!t.isEmpty() && (t.front() == u'¥' || t.front() == u'￥'))
        t = t.sliced(1);
    const qsizetype point = t.indexOf(u'.');
    const qsizetype whole = point < 0 ? t.size() : point;
    const qsizetype decimals = point < 0 ? 0 : t.size() - point - 1;
    // At most ten whole digits keep fen * 100 well inside qint64. "12." (no decimals) and three
    // decimals are left to the general reader.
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
    // One decimal is tenths: "8.5" gives 800 + 50 = 850 fen.
    return fen * 100 + (decimals == 1 ? cents * 10 : cents);
}

// The fixed parts of our notes, as UTF-8: the separator and the words before a number.
const QByteArray Separator = QByteArrayLiteral(" \xC2\xB7 ");

}  // namespace

QString sourceName(const Layout* layout)
{
    // A null layout means a user or guessed mapping, named with the generic name.
    return layout ? layout->name : StatementLayouts::OtherName;
}

QString memoryKey(const Layout* layout)
{
    // Import memory keys its choices by the layout's id, kept apart from the display name
    // sourceName gives.
    return layout ? layout->id : StatementLayouts::OtherName;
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
        // Status is the only reason that carries the statement's own wording.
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
    // With no separate clock cell, the fixed-layout reader is tried first. With one, the date
    // takes the general readers so that the clock can replace its time.
    const QString d = date.trimmed();
    if (clock.isEmpty()) {
        if (std::optional<QString> plain = plainTimeText(d))
            return *plain;
    }
    // dated accepts dash, slash, dot or 年月日 forms with an optional time; compact accepts 20230301,
    // optionally followed by 0905 or 090533.
    QRegularExpressionMatch m = dated.match(d);
    if (!m.hasMatch())
        m = compact.match(d);
    QDate day;
    QTime time(0, 0, 0);
    if (m.hasMatch()) {
        day = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // Group 4 is the hour; without it the time stays midnight. A missing seconds group reads
        // as 0 through toInt of an empty capture.
        if (m.lastCapturedIndex() >= 5 && !m.captured(4).isEmpty())
            time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    } else {
        // A spreadsheet's serial day number, where the cell kept no date format.
        bool ok = false;
        // A plain number within the accepted range is read as a serial day, converted by
        // StatementFile's serial reader and parsed back with Timestamp's format.
        const double serial = d.toDouble(&ok);
        // Days before 1910 are counts and prices, not dates a statement holds.
        if (!ok || serial < MinSerialDay || serial > 2958465)
            return {};
        const QDateTime at = QDateTime::fromString(StatementFile::serialDateText(serial), Timestamp::Format);
        if (!at.isValid())
            return {};
        day = at.date();
        time = at.time();
    }
    const QString c = clock.trimmed();
    // A clock cell replaces any time found in the date. It may be text such as 09:05:33 or 9时05分,
    // or a spreadsheet fraction of a day in [0, 1).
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
    // Years before 1900 are refused on every path, as in plainTimeText.
    if (!day.isValid() || !time.isValid() || day.year() < 1900)
        return {};
    return stampText(day, time);
}

std::optional<qint64> amountFen(const QString& text)
{
    static const QRegularExpression grouped(QStringLiteral("^\\d{1,3}(,\\d{3})+(\\.\\d+)?$"));
    // The fast path takes plain and yuan-prefixed amounts; everything else gets the fuller rules
    // below.
    if (const std::optional<qint64> plain = plainAmountFen(QStringView(text).trimmed()))
        return plain;
    QString t = text.trimmed();
    bool negative = false;
    // Accounting brackets mean negative, so "(12.50)" is -1250 fen. A minus inside the brackets
    // flips it back to positive.
    if (t.startsWith(u'(') && t.endsWith(u')')) {
        negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    // Currency words and every blank are removed wherever they appear, so "RMB 1 234.00" reads as
    // 1234.00.
    for (const char16_t* mark : {u"¥", u"￥", u"元", u"RMB", u"CNY", u" "})
        t.remove(QString::fromUtf16(mark));
    if (t.startsWith(u'-') || t.startsWith(u'−')) {
        negative = !negative;
        t = t.mid(1);
    } else if (t.startsWith(u'+')) {
        t = t.mid(1);
    }
    // Commas must be thousands grouping: "1,234.5" passes, while "12,34" fails rather than reading
    // as 1234.
    if (t.contains(u',')) {
        if (!grouped.match(t).hasMatch())
            return std::nullopt;
        t.remove(u',');
    }
    // A second sign after the first, as in "--5", is refused.
    if (t.isEmpty() || t.startsWith(u'-') || t.startsWith(u'+'))
        return std::nullopt;
    const std::optional<qint64> fen = Money::parse(t);
    if (!fen)
        return std::nullopt;
    return negative ? -*fen : *fen;
}

// Joins the parts with " · " and leaves out empty ones. Goods G, no counterparty and number N with
// source S give "G · S N". scanBook later reads the counterparty back as the part before the last
// separator.
QString noteText(const QString& goods, const QString& counterparty, const QString& source, const QString& number)
{
    // Our separator inside a part would move the counterparty; line breaks have no place in a note.
    const auto part = [](const QString& text) {
        QString t = text;
        t.replace(QStringLiteral(" · "), QStringLiteral(" "));
        t.replace(u'\r', u' ');
        t.replace(u'\n', u' ');
        return t.trimmed();
    };
    QStringList parts;
    for (const QString& p : {part(goods), part(counterparty)}) {
        if (!p.isEmpty())
            parts << p;
    }
    if (!number.isEmpty())
        parts << (source.isEmpty() ? number : source + QLatin1Char(' ') + number);
    return parts.join(QStringLiteral(" · "));
}

Recognition recognise(const StatementFile::Table& table)
{
    Recognition r;
    // Without any rows there is nothing to recognise, so the file is refused with its name.
    if (table.rows.empty()) {
        r.error = QStringLiteral("文件“%1”中没有表格内容，无法导入。").arg(table.fileName);
        return r;
    }
    const std::vector<Layout>& layouts = StatementLayouts::all();
    // Own exports are recognised only by their very first row, before any other layout is tried.
    for (const Layout& l : layouts) {
        if (l.ownExport && isOwnTitleRow(l, table.rows.front())) {
            r.layout = &l;
            r.headerRow = 0;
            return r;
        }
    }
    // Only the first 200 rows are searched for a header. claimed keeps the first layout whose
    // claim words appear above the table, to explain a file cut off before its header.
    const int scan = int(std::min<size_t>(table.rows.size(), 200));
    const Layout* claimed = nullptr;
    QString above;  // the text of the lines above the table, for the words some layouts need there
    // Only the lines above a table say what it is: a transaction may name 支付宝 as its counterparty.
    bool inTable = false;
    for (int i = 0; i < scan; ++i) {
        const StatementFile::Row& row = table.rows[size_t(i)];
        const QStringList titles = titlesOf(row);
        for (const Layout& l : layouts) {
            if (l.ownExport || !isHeaderOf(l, titles))
                continue;
            // A layout with title words is taken only where one of them appeared in the text
            // above; without title words the header alone decides. The first layout in
            // StatementLayouts::all() order that fits wins.
            const bool named =
                l.titleWords.isEmpty() || std::any_of(l.titleWords.begin(), l.titleWords.end(),
                                                      [&](const QString& w) { return above.contains(w); });
            if (named) {
                r.layout = &l;
                r.headerRow = i;
                return r;
            }
        }
        // Once a row has three filled cells, later rows no longer add to the text above or to the
        // claims, even if they are shorter.
        inTable = inTable || filledCells(row.cells) >= 3;
        if (inTable)
            continue;
        for (const QString& c : row.cells) {
            above += c + QLatin1Char('\n');
            for (const Layout& l : layouts) {
                if (!claimed &&
                    std::any_of(l.claims.begin(), l.claims.end(), [&](const QString& w) { return c.contains(w); }))
                    claimed = &l;
            }
        }
    }
    // With no header and no claim the result has neither a layout nor an error, and preview then
    // turns to a mapping. The error names the line of the last scanned row.
    if (claimed) {
        r.error = QStringLiteral(
                      "文件“%1”第%2行：这是%3账单，但到这一行为止找不到交易明细的表头，文件可能不完整，"
                      "无法导入。")
                      .arg(table.fileName)
                      .arg(table.rows[size_t(scan - 1)].line)
                      .arg(claimed->claimName);
    }
    return r;
}

ImportMapping guessMapping(const StatementFile::Table& table)
{
    ImportMapping m;
    // The header is the first of the first 50 rows with two or more filled cells in which a short
    // title (at most 12 characters) names a date or time. Failing that, it is the row with the
    // most filled cells.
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
    // Returns the first column from the left whose short title contains any of words and none of
    // not_; the order of words does not rank the columns.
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
    // Separate date and time columns become the date and the clock. A title holding both, such as
    // 交易日期时间, is found by both searches and is used as the time column alone.
    if (date >= 0 && time >= 0 && date != time) {
        m.time = date;
        m.clock = time;
    } else {
        m.time = date >= 0 ? date : time;
    }
    m.income = find({u"收入", u"贷方", u"存入"}, {u"收/支", u"收支"});
    m.expense = find({u"支出", u"借方", u"支取"}, {u"收/支", u"收支"});
    // Two-column reading needs both columns; otherwise one amount column is read with a direction
    // column or its sign. The exclusions keep 收/支 direction titles from being taken as income or
    // expense.
    if (m.income < 0 || m.expense < 0) {
        m.income = m.expense = -1;
        // What was paid, where the table also gives the order's full amount.
        m.amount = find({u"实付"});
        if (m.amount < 0)
            m.amount = find({u"金额", u"发生额", u"交易额"}, {u"余额"});
        m.direction = find({u"收/支", u"收支", u"借贷", u"方向"});
    }
    // The exclusions keep account numbers, card numbers, bank names and order numbers out of the
    // counterparty.
    m.counterparty = find({u"对方户名", u"交易对方", u"对方名称", u"对手", u"商户名称", u"商户", u"对方"},
                          {u"账号", u"卡号", u"行", u"单号"});
    m.note = find({u"摘要", u"备注", u"用途", u"附言", u"说明", u"描述", u"标题", u"商品"});
    m.category = find({u"类别", u"分类"});
    m.account = find({u"收支账户", u"本方账户", u"支付方式", u"付款方式"});
    // Merchant order numbers are excluded, so the statement's own transaction number is the one
    // matched against the book.
    m.number = find({u"流水号", u"交易号", u"凭证号", u"交易订单号", u"交易单号", u"订单号"}, {u"商家", u"商户"});
    return m;
}

// Samples up to 20 rows below headerRow. True when one column is mostly dates and a different
// column mostly amounts.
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
        // A column with 10 filled cells counts with 5 of the kind, but not with 4.
        return filled[c] > 0 && kind[c] * 2 >= filled[c];
    };
    for (size_t d = 0; d < filled.size(); ++d) {
        for (size_t a = 0; a < filled.size(); ++a) {
            // d != a needs two distinct columns, because a plain number cell can count as both a
            // date and an amount.
            if (d != a && mostly(dates, d) && mostly(amounts, a))
                return true;
        }
    }
    return false;
}

namespace {

// The time of a row: its date cell (or, where that is empty, the later one) with its time-of-day cell; a day
// without a year ("12/29") takes it from the statement's title, a December day of a January statement being
// the year before.
QString rowTime(const Reading& r, const QStringList& cells, QString* cellText)
{
    // The later time column stands in only where the first one is empty.
    QString date = cells.value(r.time).trimmed();
    if (date.isEmpty() && r.laterTime >= 0)
        date = cells.value(r.laterTime).trimmed();
    *cellText = date;
    // Days without a year are read only where the layout takes its year from the title. For a
    // January 2024 statement, "12/29" has month 12 > 1 and becomes 2023-12-29 00:00:00.
    if (r.titleYear > 0) {
        static const QRegularExpression dayOnly(QStringLiteral("^(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?$"));
        const QRegularExpressionMatch m = dayOnly.match(date);
        if (m.hasMatch()) {
            const int month = m.captured(1).toInt();
            const int year = month > r.titleMonth ? r.titleYear - 1 : r.titleYear;
            const QDate day(year, month, m.captured(2).toInt());
            return day.isValid() ? stampText(day, QTime(0, 0)) : QString();
        }
    }
    // Without a clock column the date cell alone decides.
    return timeText(date, r.clock >= 0 ? cells.value(r.clock) : QString());
}

// Distinct non-empty fields in column order, joined by one blank; a value repeated in another
// column is kept once.
QString joined(const QStringList& cells, const QList<int>& columns)
{
    QStringList parts;
    for (int c : columns) {
        const QString t = field(cells, c);
        if (!t.isEmpty() && !parts.contains(t))
            parts << t;
    }
    return parts.join(QLatin1Char(' '));
}

QString firstFilled(const QStringList& cells, const QList<int>& columns)
{
    for (int c : columns) {
        const QString t = field(cells, c);
        if (!t.isEmpty())
            return t;
    }
    return {};
}

}  // namespace

Parsed parse(const StatementFile::Table& table, const Recognition& recognition, const ImportMapping* mapping)
{
    using Rule = StatementLayouts::Direction;
    Parsed out;
    out.layout = recognition.layout;
    // A mapping's header row is used only when no layout was recognised.
    const int headerRow = recognition.layout ? recognition.headerRow : (mapping ? mapping->headerRow : -1);
    if (!recognition.error.isEmpty()) {
        out.error = recognition.error;
        return out;
    }
    // A header below rows.size() also keeps the table non-empty for the last-row check at the end.
    if (headerRow < 0 || size_t(headerRow) >= table.rows.size() || (!recognition.layout && !mapping->usable())) {
        out.error = QStringLiteral("文件“%1”的表格还没有指定时间和金额所在的列，无法导入。").arg(table.fileName);
        return out;
    }
    const Reading r = recognition.layout ? readingOf(*recognition.layout, table, headerRow) : readingOf(*mapping);
    const bool csv = table.format == StatementFile::Format::Csv;
    // A statement may give its record count (共 N 笔记录) above the table or in a footer. The last
    // match seen wins and is returned for comparison with the rows read.
    static const QRegularExpression stated(QStringLiteral("共\\s*[：:]?\\s*(\\d+)\\s*笔记录"));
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
    // Our own export protects cells a spreadsheet would change ("=…"); its other cells are taken as they are.
    const auto ownCell = [&](const QStringList& cells, int column) {
        const QString text = cells.value(column);
        return csv ? TableExport::csvCellText(text) : text;
    };

    out.rows.reserve(table.rows.size() - size_t(headerRow));
    // A statement has a handful of statuses: each is judged once.
    QHash<QString, Reason> reasons;
    // Status texts are cached, so statusReason runs once per distinct status.
    for (size_t i = size_t(headerRow) + 1; i < table.rows.size(); ++i) {
        const StatementFile::Row& line = table.rows[i];
        const QStringList& cells = line.cells;
        // Blank rows are recorded as skipped but are not searched for the stated count.
        if (isEmptyRow(cells)) {
            out.skipped << Skipped{line.line, QStringLiteral("空行")};
            continue;
        }
        Row row;
        row.line = line.line;
        row.cells = QStringList(ColumnCount);
        // Every other skipped row is also searched for the stated count, so a footer holding it is
        // seen.
        const auto skip = [&](const QString& reason) {
            out.skipped << Skipped{line.line, reason};
            lookForCount(cells);
        };
        QString timeCell;
        // timeCell receives the raw date text, so the skip reason can quote it.
        const QString time = r.own ? timeText(ownCell(cells, r.time)) : rowTime(r, cells, &timeCell);
        if (time.isEmpty()) {
            skip(notTimeReason(cells, r.own ? ownCell(cells, r.time) : timeCell));
            continue;
        }
        row.cells[Time] = time;

        // Own exports carry their own category, account, handler and note. Both amount cells must
        // read with Money::parse or the row is skipped, and the only reason set here is Zero.
        if (r.own) {
            const std::optional<qint64> income = Money::parse(ownCell(cells, r.income));
            const std::optional<qint64> expense = Money::parse(ownCell(cells, r.expense));
            if (!income || !expense) {
                // The unreadable cell is quoted, income first when both fail.
                skip(notAmountReason(income ? ownCell(cells, r.expense) : ownCell(cells, r.income)));
                continue;
            }
            row.cells[Category] = ownCell(cells, r.type);
            row.cells[Income] = *income == 0 ? QString() : Money::formatFen(*income);
            row.cells[Expense] = *expense == 0 ? QString() : Money::formatFen(*expense);
            row.cells[Account] = ownCell(cells, r.method);
            row.cells[Handler] = ownCell(cells, r.handler);
            row.cells[Note] = r.goods.isEmpty() ? QString() : ownCell(cells, r.goods.front());
            if (*income == 0 && *expense == 0)
                row.reason = Reason::Zero;
            out.rows.push_back(std::move(row));
            continue;
        }

        row.status = field(cells, r.status);
        if (!row.status.isEmpty()) {
            auto known = reasons.constFind(row.status);
            if (known == reasons.cend())
                known = reasons.insert(row.status, statusReason(row.status));
            row.reason = *known;
        }
        // A non-zero refund column marks the row Refunded whatever its status says.
        if (r.refund >= 0) {
            const std::optional<qint64> refund = amountFen(field(cells, r.refund));
            if (refund && *refund != 0)
                row.reason = Reason::Refunded;
        }
        QString refundNote;
        if (r.rule == Rule::TwoColumns) {
            // An empty cell counts as 0, so a row filling only one column reads; text that is not
            // an amount skips the row.
            const auto orZero = [&](int column) {
                const QString text = field(cells, column);
                return text.isEmpty() ? std::optional<qint64>(0) : amountFen(text);
            };
            const std::optional<qint64> income = orZero(r.income);
            const std::optional<qint64> expense = orZero(r.expense);
            if (!income || !expense) {
                skip(notAmountReason(income ? cells.value(r.expense).trimmed() : cells.value(r.income).trimmed()));
                continue;
            }
            // Banks print withdrawals in their own column, some with a minus sign.
            const qint64 in = std::abs(*income), out_ = std::abs(*expense);
            row.cells[Income] = in == 0 ? QString() : Money::formatFen(in);
            row.cells[Expense] = out_ == 0 ? QString() : Money::formatFen(out_);
            if (row.reason == Reason::None && in == 0 && out_ == 0)
                row.reason = Reason::Zero;
        } else {
            const QString text = cells.value(r.amount).trimmed();
            // Refund notes are read only where the layout or mapping allows. Otherwise
            // "131.77(已退款89.84)" is no amount and the row is skipped.
            const std::optional<RefundedAmount> refunded = r.refundNotes ? refundedAmount(text) : std::nullopt;
            const std::optional<qint64> fen = refunded ? std::optional<qint64>(refunded->kept) : amountFen(text);
            if (!fen) {
                skip(notAmountReason(text));
                continue;
            }
            if (refunded) {
                refundNote = refunded->note;
                // What stayed paid is the expense: the row's status may speak of the refund as well.
                if (refunded->whole)
                    row.reason = Reason::Refunded;
                else if (row.reason == Reason::Refunded)
                    row.reason = Reason::None;
            }
            // Income is only the starting value; under Words the lookup replaces it. TwoColumns
            // never reaches this switch, since it took the other branch.
            Direction direction = Direction::Income;
            qint64 value = *fen;
            switch (r.rule) {
            case Rule::Words:
                direction = directionOfWord(r.incomeWords, r.expenseWords, cells.value(r.direction));
                break;
            // Under Signed a minus means spending, so -25.00 is an expense of 2500 fen; CardSigned
            // is the reverse. Under Words the value keeps its sign, and setAmount flips the
            // direction of a negative.
            case Rule::Signed:
                direction = *fen < 0 ? Direction::Expense : Direction::Income;
                value = std::abs(*fen);
                break;
            case Rule::CardSigned:
                direction = *fen > 0 ? Direction::Expense : Direction::Income;
                value = std::abs(*fen);
                break;
            case Rule::TwoColumns:
                break;
            }
            // A fund transfer is neutral whatever its sign or direction word.
            if (r.fundStatus >= 0 && field(cells, r.fundStatus) == u"资金转移")
                direction = Direction::Neutral;
            setAmount(row, direction, value);
        }
        row.statementCategory = field(cells, r.type);
        row.paymentMethod = field(cells, r.method);
        row.counterparty = firstFilled(cells, r.counterparty);
        row.goods = joined(cells, r.goods);
        // The refund note is added to goods, so it reaches the row's note.
        if (!refundNote.isEmpty())
            row.goods = (row.goods + QLatin1Char(' ') + refundNote).trimmed();
        row.number = field(cells, r.number);
        // The note takes the form that scanBook parses back for counterparties and numbers.
        row.cells[Note] = noteText(row.goods, row.counterparty, r.numberWord, row.number);
        out.rows.push_back(std::move(row));
    }
    out.statedCount = statedCount;
    // A generic table's footer may begin with a digit ("2024年3月31日打印"): there only a record whose time
    // reads is taken for one cut short.
    const StatementFile::Row& last = table.rows.back();
    // With a layout the last row is always treated as a record; with a mapping, only where its
    // time cell reads.
    const bool record = r.layout || !timeText(last.cells.value(r.time).trimmed()).isEmpty();
    // Only CSV files are checked for a cut-off last line. The rows are still returned, but preview
    // refuses the file on this error.
    if (csv && record && cutShort(last, table.rows[size_t(headerRow)]))
        out.error = QStringLiteral("文件“%1”第%2行：文件在这一行中间断了，内容不完整，无法导入。")
                        .arg(table.fileName)
                        .arg(last.line);
    return out;
}

// Time, income fen and expense fen joined by "|": 2023-03-01 09:05:33 with no income and 1250
// expense gives "2023-03-01 09:05:33|0|1250".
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
    // Rows with a number are matched by number only; rows without one are matched by time and
    // amounts, keyed as resolve keys them.
    for (const Row& row : rows) {
        if (!row.number.isEmpty()) {
            numbers.insert(row.number.toUtf8());
            // The shortest number lets the note scan skip any shorter token without a lookup.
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
    // A counterparty counts only in a note whose last part begins with a known number word, as
    // noteText writes it. The list holds each distinct word with its trailing blank.
    QList<QByteArray> sources{StatementLayouts::OtherNumberWord.toUtf8() + ' '};
    for (const Layout& l : StatementLayouts::all()) {
        const QByteArray word = l.numberWord.toUtf8() + ' ';
        if (!l.numberWord.isEmpty() && !sources.contains(word))
            sources << word;
    }
    // Number characters are ASCII letters, digits, underscore and hyphen, tested on the note's
    // UTF-8 bytes.
    const auto tokenChar = [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' ||
               ch == '-';
    };
    // Reading the table straight through beats a lookup per record through the book's index, unless the book
    // is a small part of the file.
    qint64 bookRecords = 0, lastId = 0;
    // Each callback returns false to stop after the first result row.
    db.query(QStringLiteral("SELECT count(*) FROM main_tuvo WHERE userid = ?"), {QVariant(bookId)},
             [&](const ::Row& r) {
                 bookRecords = r.integer(0);
                 return false;
             });
    db.query(QStringLiteral("SELECT max(id) FROM main_tuvo"), {}, [&](const ::Row& r) {
        lastId = r.integer(0);
        return false;
    });
    // When the book holds at least a quarter of the table's highest id, such as 3000 records
    // against id 10000, a plain table scan is used instead of the index.
    const QString sql =
        bookRecords * 4 >= lastId
            ? QStringLiteral("SELECT addtime, lb, q1, q2, bs FROM main_tuvo NOT INDEXED WHERE userid = ?")
            : QStringLiteral("SELECT addtime, lb, q1, q2, bs FROM main_tuvo WHERE userid = ?");
    const Outcome done = db.query(sql, {QVariant(bookId)}, [&](const ::Row& record) {
        const QByteArrayView note = record.utf8(4);
        if (!numbers.isEmpty()) {
            // A number counts only whole: the run of number characters it stands in must be exactly it.
            qsizetype i = 0;
            // In a note ending "S A123-45" the whole token A123-45 is compared, so the number A123
            // does not match it.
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
                    // The token points into the record's bytes without copying and is used only
                    // inside this callback.
                    const QByteArray token = QByteArray::fromRawData(note.data() + start, i - start);
                    if (numbers.contains(token))
                        facts.numbers.insert(QString::fromUtf8(token));
                }
            }
        }
        if (!times.isEmpty()) {
            const QByteArrayView time = record.utf8(0);
            // Only records whose time text equals some row's time have their amounts converted and
            // keyed.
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
            // The counterparty is the part just before the last separator; without an earlier
            // separator it is the start of the note.
            const qsizetype last = note.lastIndexOf(QByteArrayView(Separator));
            if (last > 0) {
                const QByteArrayView tail = note.sliced(last + Separator.size());
                const bool numbered = std::any_of(sources.begin(), sources.end(),
                                                  [&](const QByteArray& s) { return tail.startsWith(s); });
                if (numbered) {
                    const QByteArrayView before = note.first(last);
                    const qsizetype previous = before.lastIndexOf(QByteArrayView(Separator));
                    // Without goods the counterparty is the note's first part.
                    const QByteArrayView party = previous < 0 ? before : before.sliced(previous + Separator.size());
                    const QByteArray key = QByteArray::fromRawData(party.data(), party.size());
                    if (!party.isEmpty() && counterparties.contains(key)) {
                        const QByteArrayView time = record.utf8(0);
                        auto it = latest.find(key);
                        // Time texts compare as bytes, which orders Timestamp text by time, so the
                        // later record's category replaces an earlier one.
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
    // Counterparties whose latest record has an empty category are left out, so resolve falls
    // through to its other sources.
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
        if (!it->second.isEmpty())
            facts.latestCategories.insert(QString::fromUtf8(it.key()), it->second);
    }
    return facts;
}

void resolve(const Layout* layout, std::vector<Row>& rows, const BookFacts& facts, const Lists& lists,
             const ImportMemory& memory)
{
    const QString name = memoryKey(layout);
    const QSet<QString> categories(lists.categories.begin(), lists.categories.end());
    const QSet<QString> accounts(lists.accounts.begin(), lists.accounts.end());
    const QString handler = memory.handler(name);
    // Many rows share a statement category, a counterparty or a payment method: each is looked up once.
    QHash<QString, QString> byStatementCategory, byCounterparty, byMethod;
    // Looks key up in cache and calls find only on first use; empty results are cached too, so a
    // miss is not retried.
    const auto cached = [](QHash<QString, QString>& cache, const QString& key, const auto& find) {
        auto it = cache.constFind(key);
        if (it == cache.cend())
            it = cache.insert(key, find());
        return *it;
    };
    for (Row& row : rows) {
        // Own exports keep the category, account and handler they were read with.
        if (!layout || !layout->ownExport) {
            QString category;
            // Categories are tried in order: a statement category that is already a book category,
            // then memory for the counterparty, then the counterparty's latest category in the
            // book, then memory for the statement category.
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
            // A payment method that is already an account name is kept; otherwise the account
            // remembered for it under this layout is used.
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
        // Neutral rows keep their reason. A matching number overrides any other reason with
        // Exists, while equal time and amounts mark MaybeDuplicate only on rows with no reason
        // yet.
        if (row.reason != Reason::Neutral) {
            if (exists)
                row.reason = Reason::Exists;
            else if (row.reason == Reason::None && equal)
                row.reason = Reason::MaybeDuplicate;
        }
        // Only rows with no reason start ticked.
        row.ticked = row.reason == Reason::None;
    }
}

void rememberCategory(ImportMemory& memory, const QString& memoryKey, const Row& row, const QString& category)
{
    // A statement's own category is too broad to stand for the user's choice where a counterparty can.
    if (row.counterparty.isEmpty())
        memory.setCategoryForStatementCategory(memoryKey, row.statementCategory, category);
    else
        memory.setCategoryForCounterparty(row.counterparty, category);
}

PreviewResult preview(const StatementFile::Table& table, Database& db, qint64 bookId, const Lists& lists,
                      const ImportMemory& memory, const ImportMapping* mapping)
{
    PreviewResult out;
    // A usable user mapping replaces the recognition entirely, a recognition error included.
    Recognition recognition = recognise(table);
    // The user's own mapping reads even a known statement: the columns as the user sees them.
    if (mapping && mapping->usable())
        recognition = Recognition{};
    if (!recognition.error.isEmpty()) {
        out.error = recognition.error;
        return out;
    }
    std::optional<ImportMapping> chosen;
    QStringList titleRow;
    if (!recognition.layout) {
        if (mapping && mapping->usable()) {
            chosen = *mapping;
        } else {
            const int scan = int(std::min<size_t>(table.rows.size(), 50));
            // Remembered mappings are found by a row's cells; the first of the first 50 rows that
            // yields a usable one becomes the header.
            for (int i = 0; i < scan && !chosen; ++i) {
                if (std::optional<ImportMapping> remembered = memory.mapping(table.rows[size_t(i)].cells)) {
                    remembered->headerRow = i;
                    if (remembered->usable())
                        chosen = remembered;
                }
            }
        }
        // Without any mapping, the caller gets a guess to show and no rows.
        if (!chosen) {
            out.needsMapping = true;
            out.mapping = guessMapping(table);
            return out;
        }
        out.mapping = *chosen;
        // The header index is clamped to the last row for titleRow, because parse only later
        // rejects an out-of-range header.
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
    resolve(recognition.layout, parsed.rows, facts, lists, memory);
    Preview p;
    p.fileName = table.fileName;
    p.layout = recognition.layout;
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
    // Only the dash form counts, which is the text timeText produces.
    return at && text[4] == u'-' && at->first.isValid() && at->second.isValid();
}

}  // namespace

Check check(const QList<FileBatch>& files)
{
    const QList<GridBatch::Column> columns = batchColumns();
    for (const FileBatch& file : files) {
        for (qsizetype i = 0; i < file.rows.size(); ++i) {
            // gridRows maps a file row to its row in the grid; without an entry the file index is
            // used, and messages count from 1.
            const int gridRow = file.gridRows.value(i, int(i));
            const QStringList& cells = file.rows[i];
            // Time is checked here before GridBatch's row check, which reports empty cells and
            // unreadable amounts.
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

// Counts rows with a blank category across all files.
int withoutCategory(const QList<FileBatch>& files)
{
    int n = 0;
    for (const FileBatch& file : files) {
        for (const QStringList& cells : file.rows)
            n += cells.value(Category).trimmed().isEmpty() ? 1 : 0;
    }
    return n;
}

// Ten rows from a.csv give "共 10 笔，+", the income total, "元，-", the expense total, then "元，来自
// a.csv".
QString logContent(int count, const Money::Total& income, const Money::Total& expense, const QString& fileName)
{
    return QStringLiteral("共 ") + QString::number(count) + QStringLiteral(" 笔，+") + income.text() +
           QStringLiteral("元，-") + expense.text() + QStringLiteral("元，来自 ") + fileName;
}

// Nothing is written unless every row of every file passes check first.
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
    // All files go in one transaction. A failed insert returns false from the callback, and the
    // outcome's error is reported with no count or log lines.
    const Outcome done = db.transaction([&] {
        for (const FileBatch& file : files) {
            Money::Total income, expense;
            for (const QStringList& cells : file.rows) {
                // check has already passed these rows, so checkRow here only yields the parsed
                // texts and fen.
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
            // Each file with rows gets one log line with its count and totals.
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
