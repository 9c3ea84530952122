#pragma once

#include "storage/Database.h"

#include <QString>
#include <QVariantList>

// A copy of rows read from the database file into a temporary table, made in two statements: the rows are read
// into a staging table in memory, then moved into the temporary table by a statement that reads nothing from the
// file. A statement holds the file's shared lock for all of its run, and a temporary table's pages are written out
// when its cache fills: done in one statement, that write, slow on a busy disk, kept every writer of the file
// waiting (the window thread saving a record). So the file is held only while its rows are read.
namespace StagedInsert {

// Runs "INSERT INTO target select", select reading `columns` columns, as above. The rows reach target in the
// order select gives them.
Outcome run(Database& db, const QString& target, int columns, const QString& select, const QVariantList& values);

}  // namespace StagedInsert
