/*
 * Turns one book's settings to and from the key=value lines of its row in sorali_set, and reads or
 * writes that row. toText writes one line per field. fromText parses the lines back, and each
 * missing or unreadable value keeps its default. read takes the first matching row by id. write
 * updates or inserts the row inside one transaction and refuses settings that unknown() marked as
 * not known.
 */
#include "storage/AccountSettings.h"

#include "storage/Database.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace {

// The letters follow LoadChoice order: All is 'a' and Nothing is 'e'.
const char LoadLetters[] = {'a', 'b', 'c', 'd', 'e'};

// The result is the choice's letter repeated: ThisMonth (index 3) with repeat 2 gives "dd", as
// 加载方式2 stores it.
QString loadText(LoadChoice c, int repeat)
{
    return QString(repeat, QLatin1Char(LoadLetters[int(c)]));
}

// Only the exact repeated letter matches. With repeat 2, "dd" gives ThisMonth, but "d" or "ddd"
// give the fallback.
LoadChoice parseLoad(const QString& v, int repeat, LoadChoice fallback)
{
    for (int i = 0; i < 5; ++i) {
        if (v == QString(repeat, QLatin1Char(LoadLetters[i])))
            return LoadChoice(i);
    }
    return fallback;
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("是") : QStringLiteral("否");
}

const QString CloseTexts[] = {QStringLiteral("托盘"), QStringLiteral("退出"), QStringLiteral("提示")};

}  // namespace

AccountSettings AccountSettings::unknown()
{
    AccountSettings s;
    // Every guarded action stays guarded, and known = false keeps write() from storing these
    // values over the book's row.
    s.guardEdit = s.guardDelete = s.guardCompareChart = s.guardItemChart = s.guardExport = s.guardPrint = true;
    s.known = false;
    return s;
}

QString AccountSettings::toText() const
{
    QStringList lines;
    // Each field gets one key=value line. fromText looks the keys up in a hash, so the order of
    // the lines does not matter to it.
    lines << QStringLiteral("表格行数=") + QString::number(gridRows)
          << QStringLiteral("加载方式=") + loadText(loadOnLogin, 1)
          << QStringLiteral("加载方式2=") + loadText(loadAfterAdd, 2) << QStringLiteral("m1=") + yesNo(guardEdit)
          << QStringLiteral("m2=") + yesNo(guardDelete) << QStringLiteral("m3=") + yesNo(guardCompareChart)
          << QStringLiteral("m4=") + yesNo(guardItemChart) << QStringLiteral("m5=") + yesNo(guardExport)
          << QStringLiteral("m7=") + yesNo(lockAddTime) << QStringLiteral("m8=") + yesNo(guardPrint)
          << QStringLiteral("关闭方式=") + CloseTexts[int(closeChoice)]
          << QStringLiteral("是否备份=") + yesNo(backupOnClose);
    return lines.join(QLatin1Char('\n'));
}

AccountSettings AccountSettings::fromText(const QString& text)
{
    QHash<QString, QString> map;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq > 0 skips lines with no '=' and lines with an empty key. A repeated key keeps its
        // last value, because insert replaces the earlier one.
        if (eq > 0)
            map.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    AccountSettings s;
    bool ok = false;
    const int rows = map.value(QStringLiteral("表格行数")).toInt(&ok);
    // A value that fails to parse or is negative leaves the default 50. A larger value is capped,
    // so 30000 becomes 20000.
    if (ok && rows >= 0)
        s.gridRows = std::min(rows, MaxGridRows);
    s.loadOnLogin = parseLoad(map.value(QStringLiteral("加载方式")), 1, s.loadOnLogin);
    s.loadAfterAdd = parseLoad(map.value(QStringLiteral("加载方式2")), 2, s.loadAfterAdd);
    // A flag is on only for exactly 是; a missing key, 否 or any other text reads as off.
    auto flag = [&](const char* key) { return map.value(QString::fromLatin1(key)) == QStringLiteral("是"); };
    s.guardEdit = flag("m1");
    s.guardDelete = flag("m2");
    s.guardCompareChart = flag("m3");
    s.guardItemChart = flag("m4");
    s.guardExport = flag("m5");
    s.lockAddTime = flag("m7");
    s.guardPrint = flag("m8");
    const QString close = map.value(QStringLiteral("关闭方式"));
    // An unknown or missing 关闭方式 keeps Ask.
    for (int i = 0; i < 3; ++i) {
        if (close == CloseTexts[i])
            s.closeChoice = CloseChoice(i);
    }
    s.backupOnClose = map.value(QStringLiteral("是否备份")) == QStringLiteral("是");
    return s;
}

std::optional<AccountSettings> AccountSettings::read(Database& db, qint64 bookId, QString* error)
{
    QString text;
    // ORDER BY id LIMIT 1 means that among duplicate rows the oldest is used. The handler also
    // returns false to stop at that row.
    const Outcome done =
        db.query(QStringLiteral("SELECT nl FROM sorali_set WHERE userid = ? AND name = ? ORDER BY id LIMIT 1"),
                 {bookId, AccountSettings::RowName}, [&](const Row& row) {
                     text = row.text("nl");
                     return false;
                 });
    if (!done) {
        if (error)
            *error = done.error;
        return std::nullopt;
    }
    // With no row, text stays empty, so fromText finds no keys and returns the defaults.
    return fromText(text);
}

bool AccountSettings::write(Database& db, qint64 bookId, const AccountSettings& settings, QString* error)
{
    if (!settings.known) {
        if (error)
            *error = QStringLiteral("账本设置未读出，不能保存");
        return false;
    }
    AccountSettings capped = settings;
    // The row count is clamped again here because a caller can set any gridRows: -5 is stored as
    // 0.
    capped.gridRows = std::clamp(capped.gridRows, 0, MaxGridRows);
    const QString text = capped.toText();
    // The existence check and the write share one transaction. A failed query or a failed write
    // returns false, and the transaction is rolled back.
    const Outcome done = db.transaction([&] {
        bool exists = false;
        if (!db.query(QStringLiteral("SELECT id FROM sorali_set WHERE userid = ? AND name = ? LIMIT 1"),
                      {bookId, AccountSettings::RowName}, [&](const Row&) {
                          exists = true;
                          return false;
                      }))
            return false;
        // An existing row is updated, otherwise one is inserted. The UPDATE changes every
        // duplicate row this book has under RowName.
        const Outcome stored =
            exists ? db.execute(QStringLiteral("UPDATE sorali_set SET nl = ? WHERE userid = ? AND name = ?"),
                                {text, bookId, AccountSettings::RowName})
                   : db.execute(QStringLiteral("INSERT INTO sorali_set (userid, name, nl) VALUES (?, ?, ?)"),
                                {bookId, AccountSettings::RowName, text});
        return stored.ok;
    });
    if (!done && error)
        *error = done.error;
    return done.ok;
}
