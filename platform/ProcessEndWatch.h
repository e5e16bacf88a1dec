#pragma once

#include <QStringList>
#include <functional>
#include <optional>

class QObject;

// Starts program in a session of its own, which goes on when this program ends, as a detached start does;
// but as this program's child, so that its end can be read. onEnd runs from the event loop once it has
// ended, with its exit code, or nullopt when a signal ended it (or its end could not be read). The watch
// ends with context, without a call. False when the program did not start.
bool StartWatchedProgram(const QString &program, const QStringList &arguments, QObject *context,
                         std::function<void(std::optional<int> exitCode)> onEnd);
