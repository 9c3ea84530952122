#pragma once

#include <QString>

#include <functional>
#include <optional>

class Database;
struct AccountSettings;

// set.ini: program-wide settings. Its one switch turns the operation log on.
namespace ProgramSettings {

inline constexpr auto FileName = "set.ini";

bool readLogSwitch(const QString& dataDir);
bool writeLogSwitch(const QString& dataDir, bool on, QString* error = nullptr);

// A book's settings row and the log switch saved as one change. set.ini cannot join the database's
// transaction, so the new switch goes into the account database with the row, as a note; set.ini follows and
// the note is dropped. A start that finds the note (the program ended in between) writes set.ini from it.
enum class SaveStep {
    BeforeCommit,  // the row and the note written, not yet committed
    RowStored,     // committed; set.ini not yet written
    FileWritten,   // set.ini written; the note not yet dropped
};
enum class SaveResult { Saved, RowFailed, FileFailed, Stopped };
// When set.ini cannot be written the row is put back as it was. proceed is asked at each step; false stops
// the save right there, with nothing undone, as if the program had been ended (tests).
SaveResult saveWithBookSettings(Database& db, const QString& dataDir, qint64 bookId, const AccountSettings& settings,
                                bool logOn, const std::function<bool(SaveStep)>& proceed = {});
// Start-up, before the log switch is used: a switch a cut-off save left in the account database is written
// to set.ini and its note dropped. The switch that holds (also when set.ini could not be written), or nothing
// when no save was pending.
std::optional<bool> finishPendingSave(Database& db, const QString& dataDir);

}  // namespace ProgramSettings
