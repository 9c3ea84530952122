/*
 * Keeps the program-wide log switch in set.ini and saves it together with a book's settings row as
 * one change. readLogSwitch and writeLogSwitch load the whole file and rewrite one key, so the
 * file's other entries survive. saveWithBookSettings commits the book row and a pending note in
 * one transaction, then writes set.ini, then drops the note; if the file write fails, it puts the
 * book's earlier rows back. finishPendingSave runs at start-up and replays the newest note into
 * set.ini.
 */
#include "storage/ProgramSettings.h"

#include "storage/AccountSettings.h"
#include "storage/Database.h"
#include "storage/IniFile.h"

#include <vector>

namespace {
const QString Section = QStringLiteral("松果记账本");
const QString Key = QStringLiteral("m6");
// The note of a save whose set.ini is not yet written; program-wide, so it belongs to no book (ids start at 1).
const QString PendingRow = QStringLiteral("待写日志开关");
constexpr qint64 NoBook = 0;

QString pathIn(const QString& dataDir)
{
    return dataDir + QLatin1Char('/') + QLatin1String(ProgramSettings::FileName);
}

// The text for on is the only value readLogSwitch counts as on, so any other text or a missing key
// reads as off.
QString yesNo(bool on)
{
    return on ? QStringLiteral("是") : QStringLiteral("否");
}

bool dropPending(Database& db)
{
    // Deletes every note row, not only the newest, so duplicate notes left by earlier cut-off
    // saves go at once.
    return db.execute(QStringLiteral("DELETE FROM sorali_set WHERE userid = ? AND name = ?"), {NoBook, PendingRow}).ok;
}

}  // namespace

namespace ProgramSettings {

bool readLogSwitch(const QString& dataDir)
{
    return IniFile::load(pathIn(dataDir)).value(Section, Key) == QStringLiteral("是");
}

bool writeLogSwitch(const QString& dataDir, bool on, QString* error)
{
    IniFile ini = IniFile::load(pathIn(dataDir));
    ini.setValue(Section, Key, yesNo(on));
    return ini.save(pathIn(dataDir), error);
}

SaveResult saveWithBookSettings(Database& db, const QString& dataDir, qint64 bookId, const AccountSettings& settings,
                                bool logOn, const std::function<bool(SaveStep)>& proceed)
{
    // The book's rows as they were, to put back byte for byte should set.ini refuse the switch.
    struct Stored {
        qint64 id;
        QString text;
    };
    std::vector<Stored> before;
    bool stopped = false;
    const Outcome stored = db.transaction([&] {
        // Cleared first so that before holds only the rows read by this run of the body.
        before.clear();
        if (!db.query(QStringLiteral("SELECT id, nl FROM sorali_set WHERE userid = ? AND name = ?"),
                      {bookId, AccountSettings::RowName}, [&](const Row& row) {
                          before.push_back({row.integer("id"), row.text("nl")});
                          // Returning true keeps the query going, so every matching row is
                          // recorded, including duplicates of the row name.
                          return true;
                      }))
            return false;
        // The old note is dropped before the new one is inserted, so this transaction leaves
        // exactly one note.
        if (!AccountSettings::write(db, bookId, settings) || !dropPending(db) ||
            !db.execute(QStringLiteral("INSERT INTO sorali_set (userid, name, nl) VALUES (?, ?, ?)"),
                        {NoBook, PendingRow, yesNo(logOn)}))
            return false;
        // A stop is recorded separately because both a stop and a failed write return false from
        // the body, and the caller must tell them apart.
        stopped = proceed && !proceed(SaveStep::BeforeCommit);
        return !stopped;
    });
    if (stopped)
        return SaveResult::Stopped;
    if (!stored)
        return SaveResult::RowFailed;
    if (proceed && !proceed(SaveStep::RowStored))
        return SaveResult::Stopped;

    QString error;
    if (!writeLogSwitch(dataDir, logOn, &error)) {
        qWarning("set.ini not written: %s", qPrintable(error));
        // Should this fail too, the note stays and the next start completes the save instead.
        const Outcome undone = db.transaction([&] {
            bool ok = dropPending(db);
            // An empty list means the book had no row before this save, so the row just written is
            // deleted rather than restored.
            if (before.empty()) {
                ok = ok && db.execute(QStringLiteral("DELETE FROM sorali_set WHERE userid = ? AND name = ?"),
                                      {bookId, AccountSettings::RowName});
            }
            for (const Stored& row : before) {
                // Each earlier row is restored by its id with its old text; rows added by
                // AccountSettings::write under new ids are not touched here.
                ok = ok && db.execute(QStringLiteral("UPDATE sorali_set SET nl = ? WHERE id = ?"), {row.text, row.id});
            }
            return ok;
        });
        if (!undone)
            qWarning("settings row not put back: %s", qPrintable(undone.error));
        return SaveResult::FileFailed;
    }
    if (proceed && !proceed(SaveStep::FileWritten))
        return SaveResult::Stopped;
    // A note left behind only makes the next start write the same switch again.
    dropPending(db);
    return SaveResult::Saved;
}

std::optional<bool> finishPendingSave(Database& db, const QString& dataDir)
{
    std::optional<bool> pending;
    // Only the newest note is read, because the callback returns false after the first row. A
    // failed query leaves pending empty, which counts as no save pending.
    db.query(QStringLiteral("SELECT nl FROM sorali_set WHERE userid = ? AND name = ? ORDER BY id DESC LIMIT 1"),
             {NoBook, PendingRow}, [&](const Row& row) {
                 pending = row.text("nl") == QStringLiteral("是");
                 return false;
             });
    if (!pending)
        return std::nullopt;
    QString error;
    // On failure the note is kept so the next start tries again, and the switch from the note is
    // still returned, because the database holds it.
    if (writeLogSwitch(dataDir, *pending, &error))
        dropPending(db);
    else
        qWarning("set.ini not completed: %s", qPrintable(error));
    return pending;
}

}  // namespace ProgramSettings
