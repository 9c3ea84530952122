#include "storage/RememberedLogin.h"

#include "storage/IniFile.h"

namespace {
const QString Section = QStringLiteral("账本账户");
const QString NameKey = QStringLiteral("账本");
const QString TokenKey = QStringLiteral("令牌");
QString pathIn(const QString& dataDir)
{
    return dataDir + QLatin1Char('/') + QLatin1String(RememberedLogin::FileName);
}
}  // namespace

RememberedLogin RememberedLogin::read(const QString& dataDir)
{
    const IniFile ini = IniFile::load(pathIn(dataDir));
    return {ini.value(Section, NameKey), ini.value(Section, TokenKey)};
}

bool RememberedLogin::write(const QString& dataDir, const RememberedLogin& login, QString* error)
{
    IniFile ini = IniFile::load(pathIn(dataDir));
    ini.setValue(Section, NameKey, login.name);
    if (login.token.isEmpty())
        ini.remove(Section, TokenKey);
    else
        ini.setValue(Section, TokenKey, login.token);
    // Keys an earlier release may have left with a password in them are dropped.
    ini.remove(Section, QStringLiteral("密码"));
    return ini.save(pathIn(dataDir), error);
}
