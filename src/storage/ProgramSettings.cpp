#include "storage/ProgramSettings.h"

#include "storage/IniFile.h"

namespace {
const QString Section = QStringLiteral("松果记账本");
const QString Key = QStringLiteral("m6");
QString pathIn(const QString& dataDir)
{
    return dataDir + QLatin1Char('/') + QLatin1String(ProgramSettings::FileName);
}
}  // namespace

namespace ProgramSettings {

bool readLogSwitch(const QString& dataDir)
{
    return IniFile::load(pathIn(dataDir)).value(Section, Key) == QStringLiteral("是");
}

bool writeLogSwitch(const QString& dataDir, bool on, QString* error)
{
    IniFile ini = IniFile::load(pathIn(dataDir));
    ini.setValue(Section, Key, on ? QStringLiteral("是") : QStringLiteral("否"));
    return ini.save(pathIn(dataDir), error);
}

}  // namespace ProgramSettings
