#pragma once

#include <QString>

#include <functional>

// The folder that holds data/, data_bak/ and XLS/: chosen once, before start-up.
struct RootPlaces {
    QString homeOption;     // --home DIR; empty when not given
    QString homeVariable;   // SONGGUO_HOME; empty when not set
    QString executableDir;  // the folder of the program file
    QString installedDir;   // where installing puts the program file: never a data folder, even for root
    QString userDataDir;    // the user's own data folder (QStandardPaths::AppDataLocation)
};

struct RootChoice {
    QString root;   // empty when no folder can hold the data
    QString error;  // then the message for the user, naming the folder
};

using WritableCheck = std::function<bool(const QString& dir)>;

// True when a file can be created in dir. It tries: permission bits say nothing for root, on a read-only
// mount or under an access list.
bool canWriteInto(const QString& dir);

// --home, else SONGGUO_HOME (either created when missing); else the executable's folder when it can be written
// and is not where installing puts the program (a build folder, a portable copy); else the user's data folder,
// created when missing for its owner alone.
RootChoice chooseProgramRoot(const RootPlaces& places, const WritableCheck& writable = canWriteInto);

namespace Messages {
inline const QString RootIsAFile = QStringLiteral("“%1”不是文件夹，数据无法保存在其中。");
inline const QString RootNotCreated = QStringLiteral("无法创建数据文件夹“%1”。请检查它上一级文件夹的权限和磁盘空间。");
inline const QString RootNotWritable = QStringLiteral("数据文件夹“%1”不能写入。请检查它的权限。");
inline const QString NoUserDataDir = QStringLiteral("找不到用户的数据文件夹，数据无处保存。");
}  // namespace Messages
