#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// The four option lists shared by all account books: one item per line in a .lq file in the data folder,
// GB18030 with CR LF.
namespace OptionLists {

enum class List { Category, Account, Handler, Note };

QString name(List list);  // 收支类别, 收支账户, 经手人, 备注
QString filePath(const QString& dataDir, List list);

// Items in file order; blank lines are skipped and blanks around an item trimmed. An absent file: no items.
QStringList read(const QString& dataDir, List list);
// The whole file as text, for the list editor; an absent file gives "".
QString readText(const QString& dataDir, List list);
// Replaces the file with text (line ends written as CR LF); false when it could not be written.
bool writeText(const QString& dataDir, List list, const QString& text, QString* error = nullptr);
// The same bytes into any device; false when the device refused them.
bool writeText(QIODevice& device, const QString& text);

}  // namespace OptionLists
