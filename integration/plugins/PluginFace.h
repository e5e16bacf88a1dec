#pragma once

#include <QString>

#include "integration/QKPluginIntf.h"

// What the program's own plug-ins share in their tables.

// The host's answer to a command; empty without a host.
QString RunHostCommand(IQKInterface *host, const char *action, const QString &parameters);
// Stores a copy of value (null for an empty one) in the caller's result slot, freeing what it held.
QKResult AnswerText(char **result, const char *value);
// Answers IID_IQKPlugin with self and an added reference, any other id with nothing.
QKResult QueryPluginInterface(IQKPlugin *self, const QKInterfaceId *iid, void **object);
