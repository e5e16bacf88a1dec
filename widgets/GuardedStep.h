#pragma once

#include <QtGlobal>
#include <exception>

// Runs one step that may fail alone: a failure is logged as "<phase> step "<name>" skipped" and the
// caller goes on with its next step.
template <typename Step>
void guardedStep(const char *phase, const char *name, Step &&step)
{
    try {
        step();
    } catch (const std::exception &error) {
        qWarning("%s step \"%s\" skipped: %s", phase, name, error.what());
    } catch (...) {
        qWarning("%s step \"%s\" skipped", phase, name);
    }
}
