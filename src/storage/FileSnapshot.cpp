/*
 * Captures a file's bytes, or its absence, at construction; restore writes those bytes back
 * atomically or deletes the file.
 */
#include "storage/FileSnapshot.h"

#include "common/TextCodec.h"

#include <QFile>

FileSnapshot::FileSnapshot(const QString& path) : path_(path)
{
    QFile f(path_);
    existed_ = f.exists();
    if (existed_ && f.open(QIODevice::ReadOnly))
        bytes_ = f.readAll();
}

void FileSnapshot::restore() const
{
    if (existed_)
        TextCodec::writeFileAtomically(path_, bytes_);
    else
        QFile::remove(path_);
}
