#pragma once

#include <QByteArray>
#include <QString>

// A settings file as it was before a save, to put back when the rest of the save (the database) fails.
class FileSnapshot {
public:
    explicit FileSnapshot(const QString& path);
    // Writes the old bytes back, or removes the file when there was none.
    void restore() const;

private:
    QString path_;
    QByteArray bytes_;
    bool existed_ = false;
};
