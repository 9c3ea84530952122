/*
 * Keeps the user's import choices in an INI file under the data folder. Each lookup escapes its
 * words into a key with key() and picks a section, joined with the statement kind by byKind()
 * where the choice belongs to one kind of statement. It then reads or writes ini_. Values pass
 * through oneLine() before they are stored, and set() drops the key instead of keeping an empty
 * value. A table's column mapping is kept as one text line made by ImportMapping::toText() and
 * parsed back by fromText().
 */
#include "ledger/ImportMemory.h"

namespace {

QString pathIn(const QString& dataDir)
{
    return dataDir + QLatin1Char('/') + QLatin1String(ImportMemory::FileName);
}

// Keys are statement words and title rows: the characters an INI line gives a meaning to, and blanks at either
// end, are written as %XX so that every key reads back as itself.
QString key(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Only a blank at the very start or end is escaped, so inner blanks stay as they are: " a
        // b" becomes "%20a b".
        const bool edge = (i == 0 || i == text.size() - 1) && c.isSpace();
        // Each such character becomes % and two upper-case hex digits: '=' (0x3D) gives "%3D".
        if (edge || c == u'%' || c == u'=' || c == u'[' || c == u']' || c == u';' || c.unicode() < 0x20)
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    // Empty text maps to "%". Because every '%' in other text is escaped as "%25", no non-empty
    // text can produce this key.
    return out.isEmpty() ? QStringLiteral("%") : out;
}

QString byKind(const QString& section, const QString& kind)
{
    // Each statement kind gets its own section, such as "<section>:<kind>", so the same words
    // under two kinds never collide.
    return section + QLatin1Char(':') + kind;
}

const QString StatementCategories = QStringLiteral("交易分类的类别");
const QString Counterparties = QStringLiteral("交易对方的类别");
const QString Accounts = QStringLiteral("支付方式的账户");
const QString Handlers = QStringLiteral("经手人");
const QString Mappings = QStringLiteral("表格列");
const QString Window = QStringLiteral("窗口");
const QString WindowSize = QStringLiteral("大小");
const QString CreditCardMark = QStringLiteral("信用卡");

// Where a value can hold anything a cell can, the line stays one line.
QString oneLine(QString text)
{
    // Control characters such as tabs and newlines become spaces before trimming, so "a\tb\n" is
    // stored as "a b".
    for (QChar& c : text) {
        if (c.unicode() < 0x20)
            c = u' ';
    }
    return text.trimmed();
}

}  // namespace

bool ImportMapping::usable() const
{
    // A mapping needs a title row, a time column, and at least one source for the amount.
    return headerRow >= 0 && time >= 0 && (amount >= 0 || income >= 0 || expense >= 0);
}

// "表头=2;时间=0;..." with every column, then the direction words joined by "|".
QString ImportMapping::toText() const
{
    // fromText() assigns the twelve numbers back in exactly this order, so the two lists must
    // change together.
    const QList<int> columns{headerRow, time,     clock,   amount,       income, expense,
                             direction, category, account, counterparty, note,   number};
    QStringList parts;
    for (const int c : columns)
        parts << QString::number(c);
    // A word holding a separator of this line cannot be kept; direction words are short and plain.
    const auto words = [](const QStringList& list) {
        QStringList kept;
        for (const QString& w : list) {
            // Words are dropped rather than escaped. A word that oneLine() leaves empty is
            // harmless, because fromText() skips empty parts.
            if (!w.contains(u'/') && !w.contains(u'|'))
                kept << oneLine(w);
        }
        return kept.join(QLatin1Char('|'));
    };
    // The card's sign comes last, and only where it is set: a line without it reads as before.
    return parts.join(QLatin1Char(',')) + QLatin1Char('/') + words(incomeWords) + QLatin1Char('/') +
           words(expenseWords) + (positiveIsExpense ? QStringLiteral("/") + CreditCardMark : QString());
}

std::optional<ImportMapping> ImportMapping::fromText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    // A line splits into three parts, or into four only when the fourth is the credit-card mark.
    // Any other fourth part rejects the line.
    if (parts.size() != 3 && !(parts.size() == 4 && parts[3] == CreditCardMark))
        return std::nullopt;
    const QStringList numbers = parts[0].split(QLatin1Char(','));
    if (numbers.size() != 12)
        return std::nullopt;
    QList<int> values;
    for (const QString& n : numbers) {
        bool ok = false;
        const int v = n.trimmed().toInt(&ok);
        // Each index must parse and lie between -1 and 100000; one bad number rejects the whole
        // line.
        if (!ok || v < -1 || v > 100000)
            return std::nullopt;
        values << v;
    }
    ImportMapping m;
    int i = 0;
    for (int* field : {&m.headerRow, &m.time, &m.clock, &m.amount, &m.income, &m.expense, &m.direction, &m.category,
                       &m.account, &m.counterparty, &m.note, &m.number})
        *field = values[i++];
    m.incomeWords = parts[1].split(QLatin1Char('|'), Qt::SkipEmptyParts);
    m.expenseWords = parts[2].split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // Only a fourth part can set this flag, and the check above already confirmed it is the mark.
    m.positiveIsExpense = parts.size() == 4;
    return m;
}

ImportMemory ImportMemory::read(const QString& dataDir)
{
    ImportMemory memory;
    memory.ini_ = IniFile::load(pathIn(dataDir));
    return memory;
}

bool ImportMemory::write(const QString& dataDir, QString* error) const
{
    return ini_.save(pathIn(dataDir), error);
}

void ImportMemory::set(const QString& section, const QString& k, const QString& value)
{
    // A value that is blank after normalising erases the stored choice.
    const QString v = oneLine(value);
    if (v.isEmpty())
        ini_.remove(section, k);
    else
        ini_.setValue(section, k, v);
}

QString ImportMemory::categoryForStatementCategory(const QString& kind, const QString& statementCategory) const
{
    // An empty word never reaches the file, because its setter ignores it and this lookup answers
    // empty.
    if (statementCategory.isEmpty())
        return {};
    return ini_.value(byKind(StatementCategories, kind), key(statementCategory));
}

void ImportMemory::setCategoryForStatementCategory(const QString& kind, const QString& statementCategory,
                                                   const QString& category)
{
    if (!statementCategory.isEmpty())
        set(byKind(StatementCategories, kind), key(statementCategory), category);
}

QString ImportMemory::categoryForCounterparty(const QString& counterparty) const
{
    if (counterparty.isEmpty())
        return {};
    return ini_.value(Counterparties, key(counterparty));
}

void ImportMemory::setCategoryForCounterparty(const QString& counterparty, const QString& category)
{
    if (!counterparty.isEmpty())
        set(Counterparties, key(counterparty), category);
}

QString ImportMemory::account(const QString& kind, const QString& paymentMethod) const
{
    if (paymentMethod.isEmpty())
        return {};
    return ini_.value(byKind(Accounts, kind), key(paymentMethod));
}

void ImportMemory::setAccount(const QString& kind, const QString& paymentMethod, const QString& account)
{
    if (!paymentMethod.isEmpty())
        set(byKind(Accounts, kind), key(paymentMethod), account);
}

QString ImportMemory::handler(const QString& kind) const
{
    return ini_.value(Handlers, key(kind));
}

void ImportMemory::setHandler(const QString& kind, const QString& handler)
{
    set(Handlers, key(kind), handler);
}

std::optional<ImportMapping> ImportMemory::mapping(const QStringList& titleRow) const
{
    const QString k = key(titleRow.join(QLatin1Char('|')));
    // A missing entry and an entry that no longer parses both give no mapping.
    if (!ini_.contains(Mappings, k))
        return std::nullopt;
    return ImportMapping::fromText(ini_.value(Mappings, k));
}

void ImportMemory::setMapping(const QStringList& titleRow, const ImportMapping& mapping)
{
    set(Mappings, key(titleRow.join(QLatin1Char('|'))), mapping.toText());
}

QSize ImportMemory::windowSize() const
{
    const QStringList numbers = ini_.value(Window, WindowSize).split(QLatin1Char(','));
    bool okWidth = false, okHeight = false;
    const int width = numbers.value(0).toInt(&okWidth);
    const int height = numbers.value(1).toInt(&okHeight);
    // "800,600" gives 800×600, while "800" or "0,600" gives an invalid size.
    if (numbers.size() != 2 || !okWidth || !okHeight || width <= 0 || height <= 0)
        return {};
    return {width, height};
}

// An invalid size such as -1×-1 is stored as "-1,-1", which windowSize() then rejects.
void ImportMemory::setWindowSize(QSize size)
{
    set(Window, WindowSize, QStringLiteral("%1,%2").arg(size.width()).arg(size.height()));
}
