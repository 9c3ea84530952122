#include "app/ProgramRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

QString shown(const QString& dir)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(dir).absolutePath()));
}

enum class Access { AsCreated, OwnerOnly };

// The folder itself, made when missing, or the message that says why it cannot hold the data.
RootChoice prepare(const QString& dir, const WritableCheck& writable, Access access = Access::AsCreated)
{
    const QString path = QDir(dir).absolutePath();
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        return {{}, Messages::RootIsAFile.arg(shown(path))};
    if (!info.exists()) {
        if (!QDir().mkpath(path))
            return {{}, Messages::RootNotCreated.arg(shown(path))};
        // Home folders are often readable by every user of the machine; the books are nobody else's business.
        if (access == Access::OwnerOnly)
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!writable(path))
        return {{}, Messages::RootNotWritable.arg(shown(path))};
    return {path, {}};
}

QString canonical(const QString& dir)
{
    const QString c = QFileInfo(dir).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QDir(dir).absolutePath()) : c;
}

}  // namespace

bool canWriteInto(const QString& dir)
{
    if (!QFileInfo(dir).isDir())
        return false;
    QTemporaryFile probe(dir + QStringLiteral("/.songguo-write-XXXXXX"));
    return probe.open();
}

RootChoice chooseProgramRoot(const RootPlaces& places, const WritableCheck& writable)
{
    if (!places.homeOption.isEmpty())
        return prepare(places.homeOption, writable);
    if (!places.homeVariable.isEmpty())
        return prepare(places.homeVariable, writable);

    // Root may write into /usr/bin too; an installed program keeps its data with the user all the same.
    const bool installed =
        !places.installedDir.isEmpty() && canonical(places.executableDir) == canonical(places.installedDir);
    if (!installed && writable(places.executableDir))
        return {QDir(places.executableDir).absolutePath(), {}};

    if (places.userDataDir.isEmpty())
        return {{}, Messages::NoUserDataDir};
    return prepare(places.userDataDir, writable, Access::OwnerOnly);
}
