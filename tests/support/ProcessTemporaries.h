#pragma once

#include <QString>

// What a test process leaves in the temporary folder only after its tests: Qt falls back to a runtime
// folder there when none is set, and the web engine and Qt's own settings write late, recreating a test's
// folder after the test removed it. The tests' mains hold one of these outside their application object,
// so that it goes last: it removes the runtime folder it set and every folder handed to RemoveAtTheEnd.
class ProcessTemporaries
{
public:
    ProcessTemporaries();
    ~ProcessTemporaries();
    ProcessTemporaries(const ProcessTemporaries &) = delete;
    ProcessTemporaries &operator=(const ProcessTemporaries &) = delete;

    // path is removed once the process's application object is gone; nothing where no main holds one.
    static void RemoveAtTheEnd(const QString &path);
};
