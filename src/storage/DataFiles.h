#pragma once

#include <QString>

// The files of the data folder as the system sees them: who may read them, and the write-ahead log beside a
// database file.
namespace DataFiles {

// From now on every folder and file the process creates is its owner's alone (umask 077): the books, the log,
// the settings files, backups, the search index, exports. Folders that exist keep their modes.
void createOwnerOnly();

// Takes group and other access away from a folder of the program's own and the files in it, as earlier
// releases left them readable by every user of the machine.
void makePrivate(const QString& dir);

// A write-ahead log beside a database file belongs to the very file it was written for. Called before the file
// is opened, with no other copy of the program running: when the file was put in place of another one (a
// backup restored by hand after the program was ended mid-run) the old file's log and shared-memory file are
// removed, so that they are never replayed onto it. A log of the file itself, or one whose owner is not known,
// stays and is applied by SQLite. True when a foreign log was removed.
bool dropForeignLog(const QString& dbPath);
// Records which file the log beside dbPath belongs to; after the file is open in write-ahead-log mode.
bool recordLogOwner(const QString& dbPath);
// The file that records it.
QString logOwnerPath(const QString& dbPath);

}  // namespace DataFiles
