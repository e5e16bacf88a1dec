#pragma once

#include <QString>
#include <QStringList>

// The instance lock's file in the instance folder.
QString InstanceLockPath();

// Decides whether this process becomes the running instance (false) or ends now (true, with exitCode
// for the process). Fills the application context's portable values and folders from the program's
// path first; the running instance keeps InstanceMutex.
bool CheckSingleInstance(const QStringList &arguments, int &exitCode);
