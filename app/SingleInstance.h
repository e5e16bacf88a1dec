#pragma once

#include <QString>
#include <QStringList>

// The instance lock's file and the hand-over socket in the instance folder.
QString InstanceLockPath();
QString InstanceSocketPath();

// Decides whether this process becomes the running instance (false) or ends now (true, with exitCode
// for the process). Fills the application context's portable values and folders from the program's
// path first. The running instance keeps the context's InstanceMutex and listens on its HandOverServer;
// a second start hands its command line over. "-uninstall" clears the browser integration's values and
// ends.
bool CheckSingleInstance(const QStringList &arguments, int &exitCode);
