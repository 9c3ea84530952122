#pragma once

#include <QString>

class Database;

// The two database files: their templates, preparation and the upgrade steps.
namespace Schema {

inline constexpr auto AccountFileName = "zb.tuvo";
inline constexpr auto LogFileName = "log";

enum class Template { Account, Log };

// Writes an empty database of the given template to path, through a temporary file in the same folder
// that is renamed into place only when complete. Never overwrites an existing file.
bool writeTemplate(Template which, const QString& path, QString* error = nullptr);

// Creates the data folder and the account database when missing.
bool prepareAccountFile(const QString& dataDir, QString* error = nullptr);
// Creates the log database when missing.
bool prepareLogFile(const QString& dataDir, QString* error = nullptr);

// Whether the open file is an account database: admin_tuvo and main_tuvo with the columns every release
// wrote, and the tables of later releases, where present, with theirs. Reads only.
bool isAccountDatabase(Database& db, QString* error = nullptr);
// Whether the open file is a log database: log_sorali with its columns. Reads only.
bool isLogDatabase(Database& db, QString* error = nullptr);

// Brings an account database of any earlier release up to date. Idempotent; touches no row. A file that is
// not an account database is refused before anything is written into it.
bool upgrade(Database& db, QString* error = nullptr);

inline constexpr auto LogUserTimeIndex = "CREATE INDEX IF NOT EXISTS log_user_time ON log_sorali (userid, addtime)";
inline constexpr auto LogUserItemTimeIndex =
    "CREATE INDEX IF NOT EXISTS log_user_item_time ON log_sorali (userid, name, addtime)";
// Brings a log database up to date: refuses any other file, then adds the indexes of one book's listings.
bool upgradeLog(Database& db, QString* error = nullptr);

}  // namespace Schema
