/*
 * Holds the one host pointer and the one reference count behind a plug-in library's table entries.
 * AttachPluginHost stores the host, HostCommand sends commands through it, and PluginRelease gives
 * it back once the count reaches zero. Text answers leave through AnswerText as malloc'ed strings
 * in the caller's slot.
 */
#include "integration/plugins/PluginFace.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<IQKInterface *> host{nullptr};
std::atomic<uint32_t> references{0};
void (*lastReleaseHook)() = nullptr;

} // namespace

QString HostCommand(const char *action, const QString &parameters)
{
    IQKInterface *program = host.load();
    if (!program)
        return QString();
    // The host hands its answer over as a malloc'ed string, freed below; a null left in place
    // gives an empty QString.
    char *answer = nullptr;
    program->lpVtbl->RunCommand(program, &answer, action, parameters.toUtf8().constData());
    const QString result = answer ? QString::fromUtf8(answer) : QString();
    std::free(answer);
    return result;
}

const char *PluginTextIn(const TPluginTexts &texts, const QString &language)
{
    if (language == u"german")
        return texts.German;
    if (language == u"russian")
        return texts.Russian;
    if (language == u"ukrainian")
        return texts.Ukrainian;
    return texts.English;
}

const char *PluginTextInHostLanguage(const TPluginTexts &texts)
{
    return PluginTextIn(texts, HostCommand("getlanguage", QString()));
}

QKResult AnswerText(char **result, const char *value)
{
    // On entry the slot must hold null or a malloc'ed string, and value must not point into it,
    // since it is freed before the copy is made.
    std::free(*result);
    *result = value && *value ? strdup(value) : nullptr;
    return QK_OK;
}

QKResult QueryPluginInterface(IQKPlugin *self, const QKInterfaceId *iid, void **object)
{
    if (std::memcmp(iid, &IID_IQKPlugin, sizeof *iid) != 0) {
        *object = nullptr;
        return QK_E_NOINTERFACE;
    }
    self->lpVtbl->AddRef(self);
    *object = self;
    return QK_OK;
}

uint32_t PluginAddRef(IQKPlugin *)
{
    return ++references;
}

uint32_t PluginRelease(IQKPlugin *)
{
    const uint32_t left = --references;
    if (left == 0) {
        // Runs while the host is still attached, so the hook can still use HostCommand.
        if (lastReleaseHook)
            lastReleaseHook();
        if (IQKInterface *program = host.exchange(nullptr))
            program->lpVtbl->Release(program);
    }
    return left;
}

void SetLastReleaseHook(void (*hook)())
{
    lastReleaseHook = hook;
}

QKResult AttachPluginHost(IQKPlugin *, IQKInterface *newHost)
{
    // Taken before the old host is released, so that attaching the same host again cannot drop its
    // last reference.
    newHost->lpVtbl->AddRef(newHost);
    if (IQKInterface *old = host.exchange(newHost))
        old->lpVtbl->Release(old);
    return QK_OK;
}

QKResult AnswerNothing(IQKPlugin *, char **result)
{
    return AnswerText(result, nullptr);
}

QKResult AnswerMinHostVersion(IQKPlugin *, char **result)
{
    return AnswerText(result, "7.1.0");
}

QKResult RegisterPlugin(IQKPlugin *plugin, IQKPlugin **result)
{
    ++references;
    *result = plugin;
    return QK_OK;
}
