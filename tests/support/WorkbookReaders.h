#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>

#include <optional>

// Workbooks read back the way a spreadsheet program would, checking the structure strictly on the way: a
// cell is a QString (text), a double (number) or an invalid QVariant (no cell).
struct ReadSheet {
    QString name;
    QList<QVariantList> rows;
};

struct ReadWorkbook {
    QString error;  // empty when the file was read
    QList<ReadSheet> sheets;
    int difatSectors = 0;  // XLS: DIFAT sectors of the compound file
};

// One stream of a compound file; nullopt (and the reason in error) when the file breaks a rule.
std::optional<QByteArray> readCompoundStream(const QByteArray& file, const QString& name, QString* error,
                                             int* difatSectors = nullptr);
// An XLS file: compound file (header, DIFAT, FAT, directory) and the BIFF8 Workbook stream.
ReadWorkbook readXls(const QByteArray& file);
// An XLS file as FreeXL, a reader written by others, sees it: the sheets' names and cells, no structure checks.
ReadWorkbook readXlsWithFreeXl(const QString& path);
// An XLSX file: zip entries (CRC checked), workbook, relationships and sheet XML.
ReadWorkbook readXlsx(const QByteArray& file);
// The entries of a zip file by name; an entry that cannot be read is left out.
QMap<QString, QByteArray> readZip(const QByteArray& file, QString* error = nullptr);

// Empty when the sheets hold exactly the expected rows (a row's missing trailing cells count as empty);
// otherwise where they first differ.
QString firstDifference(const QList<ReadSheet>& expected, const QList<ReadSheet>& actual);
