/*
 * Texts shown by the settings windows. The row limit is written out in both row-count messages as
 * 20000.
 */
#pragma once

#include <QString>

// Messages of the two settings windows.
namespace AdministrationMessages {
inline const QString RowCountInvalid = QStringLiteral("添加收支默认表格行数必须是1到20000之间的整数！");
inline const QString RowCountCapped = QStringLiteral("表格行数上限为20000行！系统将自动帮您设置为20000行。");
inline const QString Saved = QStringLiteral("保存设置成功！");
inline const QString SaveFailed = QStringLiteral("保存设置失败，请检查是否被杀毒软件误拦截了？");
inline const QString ProgramSettingsFailed =
    QStringLiteral("无法写入设置文件set.ini，设置没有保存！请检查data文件夹是否可写。");
}  // namespace AdministrationMessages
