#pragma once

#include <QByteArray>
#include <QString>

// Creates path with mode 0600 from the start (never a wider file narrowed later), replacing a file there,
// and writes text; false, with nothing left at path, when it cannot.
bool WriteOwnerOnlyFile(const QString &path, const QByteArray &text);
