/*
 * Copies the rows of a select into a target table through a staging table in an in-memory database
 * attached to the connection, all under the database's mutex. The stage is found or made per
 * column count, filled, copied into target in rowid order, then emptied.
 */
#include "storage/StagedInsert.h"

namespace StagedInsert {

Outcome run(Database& db, const QString& target, int columns, const QString& select, const QVariantList& values)
{
    std::lock_guard lock(db.mutex());
    bool attached = false;
    Outcome done =
        db.query(QStringLiteral("SELECT 1 FROM pragma_database_list WHERE name = 'staging'"), {}, [&](const Row&) {
            attached = true;
            return false;
        });
    if (done && !attached)
        done = db.execute(QStringLiteral("ATTACH DATABASE ':memory:' AS staging"));
    // No declared types: each value keeps the type it is stored with.
    const QString stage = QStringLiteral("staging.rows%1").arg(columns);
    if (done) {
        QString definition;
        // Three columns give staging.rows3 (c1, c2, c3).
        for (int c = 1; c <= columns; ++c)
            definition += (c > 1 ? QStringLiteral(", c") : QStringLiteral("c")) + QString::number(c);
        done = db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + stage + QStringLiteral(" (") + definition +
                          QStringLiteral(")"));
    }
    if (done)
        done = db.execute(QStringLiteral("INSERT INTO ") + stage + QLatin1Char(' ') + select, values);
    if (done)
        done = db.execute(QStringLiteral("INSERT INTO ") + target + QStringLiteral(" SELECT * FROM ") + stage +
                          QStringLiteral(" ORDER BY rowid"));
    // Emptied whatever happened, so that a failed copy leaves nothing for the next one.
    const Outcome emptied = db.execute(QStringLiteral("DELETE FROM ") + stage);
    // A failure of the copy is returned over the delete's outcome.
    return done ? emptied : done;
}

}  // namespace StagedInsert
