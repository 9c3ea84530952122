#pragma once

#include <QString>

// set.ini: program-wide settings. Its one switch turns the operation log on.
namespace ProgramSettings {

inline constexpr auto FileName = "set.ini";

bool readLogSwitch(const QString& dataDir);
bool writeLogSwitch(const QString& dataDir, bool on, QString* error = nullptr);

}  // namespace ProgramSettings
