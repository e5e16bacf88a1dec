#pragma once

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>

// Makes the process that QProcess starts end with the test that starts it: a test killed at its time
// limit leaves no server or program behind.
inline void endWithTheTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
