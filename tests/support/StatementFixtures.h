#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// One small statement of each source we recognise, laid out as the bank or app exports it, with made-up
// payments, and the rows its preview must show.
namespace StatementFixtures {

struct Source {
    QString fileName;  // its extension says the format
    QByteArray bytes;
    QString name;  // the source's name as the preview shows it
    // Each row: "time income|expense|neutral|note", then " ✗reason" where it is offered unticked.
    QStringList rows;
    int statedCount = -1;
};

const std::vector<Source>& all();

// Writes every fixture into folder (for trying them in the program); false on a write error.
bool writeAll(const QString& folder);

}  // namespace StatementFixtures
