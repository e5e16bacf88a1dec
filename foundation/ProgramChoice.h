#pragma once

#include <QString>

// path when it names an executable file, else the program name on the PATH; empty when neither. The
// plug-ins link this file alone, so it needs nothing but QtCore.
QString ChosenProgram(const QString &path, const QString &name);
