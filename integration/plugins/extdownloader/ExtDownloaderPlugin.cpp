// The external downloader "extdownloader.so": a plug-in of the program that answers the "ext_download_"
// commands over aria2c.
#include <QString>
#include <memory>

#include "ExtDownloader.h"
#include "integration/QKPluginIntf.h"
#include "integration/plugins/PluginFace.h"

namespace {

// Made at the first event, ended (and aria2c with it) at the last release.
std::unique_ptr<TExtDownloader> downloader;

// The host's plug-in pointer goes unused here and in the functions below, since the library has a
// single plug-in object and keeps its state in namespace variables.
QKResult getIdentifier(IQKPlugin *, char **result)
{
    return AnswerText(result, "{8B3F2E61-4C0A-4D5B-9E17-2A6C93D0F4B8}");
}

constexpr TPluginTexts extDownloaderTitle = {"External downloader", "Externer Downloader", "Внешний загрузчик",
                                 "Зовнішній завантажувач"};
constexpr TPluginTexts extDownloaderDescription = {
    "Downloads and seeds torrents and magnet links with aria2c.",
    "Lädt Torrents und Magnet-Links mit aria2c herunter und verteilt sie weiter.",
    "Скачивает и раздаёт торренты и магнет-ссылки с помощью aria2c.",
    "Завантажує та роздає торенти й магнет-посилання за допомогою aria2c.",
};

QKResult getTitle(IQKPlugin *, char **result)
{
    return AnswerText(result, PluginTextInHostLanguage(extDownloaderTitle));
}

QKResult getVersionText(IQKPlugin *, char **result)
{
    return AnswerText(result, "1.0.0");
}

QKResult getDescriptionText(IQKPlugin *, char **result, const char *language)
{
    return AnswerText(result, PluginTextIn(extDownloaderDescription, QString::fromUtf8(language)));
}

QKResult handleEvent(IQKPlugin *, char **result, const char *eventName, const char *eventData)
{
    // Nothing a command throws leaves the library.
    try {
        // Texts and identifiers can be asked for without a downloader coming into being; the first
        // event makes it, and so does an event that follows a last release.
        if (!downloader)
            downloader = std::make_unique<TExtDownloader>(HostCommand);
        const QString reply = downloader->HandleEvent(QString::fromUtf8(eventName), QString::fromUtf8(eventData));
        // The UTF-8 temporary lives until AnswerText returns, so the pointer passed is valid for
        // the whole call.
        return AnswerText(result, reply.toUtf8().constData());
    } catch (...) {
        // A failure to construct the downloader ends here too, and the next event then tries again
        // because the pointer is still null.
        return QK_E_FAIL;
    }
}

// Slots are filled by position, so the order must follow the declaration of IQKPluginVtbl; two
// slots hold null.
const IQKPluginVtbl table = {
    QueryPluginInterface, PluginAddRef,  PluginRelease, getIdentifier,        getTitle,         getVersionText,
    getDescriptionText,   AnswerNothing, AnswerNothing, AnswerNothing,        AnswerMinHostVersion,
    AttachPluginHost,     nullptr,       nullptr,       handleEvent,
};

IQKPlugin plugin = {&table};

} // namespace

extern "C" {

__attribute__((visibility("default"))) QKResult RegisterPlugIn(IQKPlugin **result)
{
    // Set before the plug-in is handed out, so that a release cannot come ahead of its hook.
    SetLastReleaseHook([] { downloader.reset(); });
    return RegisterPlugin(&plugin, result);
}
}
