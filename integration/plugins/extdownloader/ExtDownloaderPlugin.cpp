// The external downloader "extdownloader.so": a plug-in of the program that answers the "ext_download_"
// commands over aria2c.
#include <QString>
#include <atomic>
#include <memory>

#include "ExtDownloader.h"
#include "integration/QKPluginIntf.h"
#include "integration/plugins/PluginFace.h"

namespace {

std::atomic<IQKInterface *> host{nullptr};
std::atomic<uint32_t> references{0};
// Made at the first event, ended (and aria2c with it) at the last release.
std::unique_ptr<TExtDownloader> downloader;

// The host's answer to a command; empty without a host. Safe on the plug-in's own thread for the reports.
QString hostCommand(const char *action, const QString &parameters)
{
    return RunHostCommand(host.load(), action, parameters);
}

uint32_t addRef(IQKPlugin *)
{
    return ++references;
}

uint32_t release(IQKPlugin *)
{
    const uint32_t left = --references;
    if (left == 0) {
        downloader.reset();
        if (IQKInterface *program = host.exchange(nullptr))
            program->lpVtbl->Release(program);
    }
    return left;
}

QKResult getIdentifier(IQKPlugin *, char **result)
{
    return AnswerText(result, "{8B3F2E61-4C0A-4D5B-9E17-2A6C93D0F4B8}");
}

QKResult getTitle(IQKPlugin *, char **result)
{
    return AnswerText(result, "External downloader");
}

QKResult getVersionText(IQKPlugin *, char **result)
{
    return AnswerText(result, "1.0.0");
}

QKResult getDescriptionText(IQKPlugin *, char **result, const char *)
{
    return AnswerText(result, "Downloads and seeds torrents and magnet links with aria2c.");
}

QKResult getEmpty(IQKPlugin *, char **result)
{
    return AnswerText(result, nullptr);
}

QKResult getMinHostVersion(IQKPlugin *, char **result)
{
    return AnswerText(result, "7.1.0");
}

QKResult attachHost(IQKPlugin *, IQKInterface *newHost)
{
    newHost->lpVtbl->AddRef(newHost);
    if (IQKInterface *old = host.exchange(newHost))
        old->lpVtbl->Release(old);
    return QK_OK;
}

QKResult showOptions(IQKPlugin *, const char *)
{
    return QK_OK;
}

QKResult handleEvent(IQKPlugin *, char **result, const char *eventName, const char *eventData)
{
    // Nothing a command throws leaves the library.
    try {
        if (!downloader)
            downloader = std::make_unique<TExtDownloader>(hostCommand);
        const QString reply = downloader->HandleEvent(QString::fromUtf8(eventName), QString::fromUtf8(eventData));
        return AnswerText(result, reply.toUtf8().constData());
    } catch (...) {
        return QK_E_FAIL;
    }
}

const IQKPluginVtbl table = {
    QueryPluginInterface, addRef,   release,  getIdentifier,     getTitle,   getVersionText, getDescriptionText,
    getEmpty,       getEmpty, getEmpty, getMinHostVersion, attachHost, showOptions,    nullptr,
    handleEvent,
};

IQKPlugin plugin = {&table};

} // namespace

extern "C" {

__attribute__((visibility("default"))) QKResult RegisterPlugIn(IQKPlugin **result)
{
    ++references;
    *result = &plugin;
    return QK_OK;
}
}
