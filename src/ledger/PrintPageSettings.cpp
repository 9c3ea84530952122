/*
 * Reads and writes the free print window's stored choices as keys of one section of an INI file in
 * the data folder. fromIni starts from the struct's defaults and replaces a field only when its
 * key is present and readable. storeIn writes every key back as text. read and write wrap these
 * around the file at the data folder path, and write loads the existing file first, so other
 * sections and keys survive the save.
 */
#include "ledger/PrintPageSettings.h"

#include "storage/IniFile.h"

namespace {

// Booleans are compared against True only, so a missing key or any other word reads as false.
const QString Section = QStringLiteral("打印本页设置");
const QString True = QStringLiteral("真");
const QString False = QStringLiteral("假");

QString pathIn(const QString& dataDir)
{
    return dataDir + QLatin1Char('/') + QLatin1String(PrintPageSettings::FileName);
}

// Indexes and sizes are kept as text; " 1" and "1" mean the same.
int number(const IniFile& ini, const QString& key, int low, int high, int fallback)
{
    bool ok = false;
    const int v = ini.value(Section, key).trimmed().toInt(&ok);
    // A key that is missing, not a number or outside [low, high] keeps the fallback: 纸型 "9"
    // against the range 0 to 7 gives back the default 1, and " 3" reads as 3 after trimming.
    return ok && v >= low && v <= high ? v : fallback;
}

}  // namespace

PrintPageSettings PrintPageSettings::fromIni(const IniFile& ini)
{
    PrintPageSettings s;
    if (ini.contains(Section, QStringLiteral("标题")))
        s.title = ini.value(Section, QStringLiteral("标题"));
    if (ini.contains(Section, QStringLiteral("字体")))
        s.titleFont = ini.value(Section, QStringLiteral("字体"));
    s.paper = number(ini, QStringLiteral("纸型"), 0, 7, s.paper);
    s.orientation = number(ini, QStringLiteral("打印方向"), 0, 1, s.orientation);
    s.rowsPerPage = number(ini, QStringLiteral("行数"), 1, 9999, s.rowsPerPage);
    s.rowHeight = number(ini, QStringLiteral("行高"), 1, 9999, s.rowHeight);
    s.lineStyle = number(ini, QStringLiteral("线型"), 1, 4, s.lineStyle);
    const QString size = QStringLiteral("字体大小");
    // A 字体大小 key that is present but blank means no size at all. A missing key keeps the default
    // 20, and any other value goes through the 1 to 99 check with the current size as its
    // fallback.
    if (ini.contains(Section, size) && ini.value(Section, size).trimmed().isEmpty())
        s.fontSize.reset();
    else
        s.fontSize = number(ini, size, 1, 99, *s.fontSize);
    s.saveSettings = ini.value(Section, QStringLiteral("保存配置")).trimmed() == True;
    s.selectAll = ini.value(Section, QStringLiteral("全选")).trimmed() == True;
    // SkipEmptyParts drops the empty piece a blank value would give, so an absent key yields an
    // empty list rather than one empty title.
    s.printColumns = ini.value(Section, QStringLiteral("打印字段")).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    return s;
}

void PrintPageSettings::storeIn(IniFile& ini) const
{
    // 纸型 and 线型 keep the leading blank of the forms the file has always held.
    const auto blankFirst = [](int v) { return QLatin1Char(' ') + QString::number(v); };
    ini.setValue(Section, QStringLiteral("标题"), title);
    ini.setValue(Section, QStringLiteral("字体"), titleFont);
    ini.setValue(Section, QStringLiteral("纸型"), blankFirst(paper));
    ini.setValue(Section, QStringLiteral("打印方向"), QString::number(orientation));
    ini.setValue(Section, QStringLiteral("行数"), QString::number(rowsPerPage));
    ini.setValue(Section, QStringLiteral("行高"), QString::number(rowHeight));
    ini.setValue(Section, QStringLiteral("线型"), blankFirst(lineStyle));
    ini.setValue(Section, QStringLiteral("字体大小"), fontSize ? QString::number(*fontSize) : QString());
    ini.setValue(Section, QStringLiteral("保存配置"), saveSettings ? True : False);
    ini.setValue(Section, QStringLiteral("全选"), selectAll ? True : False);
    ini.setValue(Section, QStringLiteral("打印字段"), printColumns.join(QLatin1Char('|')));
}

PrintPageSettings PrintPageSettings::read(const QString& dataDir)
{
    return fromIni(IniFile::load(pathIn(dataDir)));
}

bool PrintPageSettings::write(const QString& dataDir, const PrintPageSettings& settings, QString* error)
{
    // Loading first lets storeIn overwrite only this section's keys before the whole file is saved
    // back.
    IniFile ini = IniFile::load(pathIn(dataDir));
    settings.storeIn(ini);
    return ini.save(pathIn(dataDir), error);
}
