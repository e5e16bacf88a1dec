#pragma once

#include <QString>

#include "integration/QKPluginIntf.h"

// What the program's own plug-ins share in their tables. Each plug-in library holds its own link to the
// host and its own count of references.

// The host's answer to a command; empty without a host.
QString HostCommand(const char *action, const QString &parameters);
// A text of the plug-in in each language the program ships.
struct TPluginTexts
{
    const char *English;
    const char *German;
    const char *Russian;
    const char *Ukrainian;
};
// The text in language as the program names it ("german"); English for a language without one.
const char *PluginTextIn(const TPluginTexts &texts, const QString &language);
// The text in the program's interface language.
const char *PluginTextInHostLanguage(const TPluginTexts &texts);

// Stores a copy of value (null for an empty one) in the caller's result slot, freeing what it held.
QKResult AnswerText(char **result, const char *value);

// The table entries every plug-in answers alike.
// Answers IID_IQKPlugin with self and an added reference, any other id with nothing.
QKResult QueryPluginInterface(IQKPlugin *self, const QKInterfaceId *iid, void **object);
uint32_t PluginAddRef(IQKPlugin *self);
// At the last reference the hook set by SetLastReleaseHook runs, then the host is let go.
uint32_t PluginRelease(IQKPlugin *self);
void SetLastReleaseHook(void (*hook)());
QKResult AttachPluginHost(IQKPlugin *self, IQKInterface *host);
QKResult AnswerNothing(IQKPlugin *self, char **result);
QKResult AnswerMinHostVersion(IQKPlugin *self, char **result);

// The body of the library's RegisterPlugIn: hands out plugin with the reference the host takes.
QKResult RegisterPlugin(IQKPlugin *plugin, IQKPlugin **result);
