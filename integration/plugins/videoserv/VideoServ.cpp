// The video-services library: a plug-in that the user switches on and off, and the seven exports of
// VideoServicesIntf.h, over yt-dlp and ffmpeg.
#include <QFileInfo>
#include <QUrl>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "SiteList.h"
#include "YtdlAnswers.h"
#include "YtdlCalls.h"
#include "YtdlRequest.h"
#include "foundation/ProgramChoice.h"
#include "integration/QKPluginIntf.h"
#include "integration/VideoServicesIntf.h"
#include "integration/plugins/PluginFace.h"

namespace {

// What an export answers: kept per thread until that export is called again there. Plain pointers, so
// that no destructor of a thread's storage holds the library loaded (an update at the same path would
// then find the old copy); a worker thread's last answers are left when it ends.
enum TAnswerSlot
{
    CorrectedSlot,
    FormatsSlot,
    ResolveSlot,
    SubtitlesSlot,
    SlotCount
};
thread_local char *answers[SlotCount];

const char *keep(TAnswerSlot slot, const QString &text)
{
    std::free(answers[slot]);
    answers[slot] = strdup(text.toUtf8().constData());
    return answers[slot];
}

// Nothing a call throws leaves the library.
template <typename Result, typename Call> Result guarded(Result fallback, Call call)
{
    try {
        return call();
    } catch (...) {
        return fallback;
    }
}

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// The host the program named, else the address's own.
QString siteHost(const char *hostName, const char *url)
{
    const QString named = text(hostName);
    return named.isEmpty() ? QUrl(text(url)).host() : named;
}

QString libraryDir()
{
    Dl_info info;
    return dladdr(reinterpret_cast<void *>(&libraryDir), &info) && info.dli_fname
               ? QFileInfo(QString::fromUtf8(info.dli_fname)).absolutePath()
               : QString();
}

// Read once, on first use: the user's copy in the data folder, else the one beside the library.
const TSiteList &sites()
{
    static const TSiteList list = TSiteList::FromFolders(HostCommand("getappdatadir", QString()), libraryDir());
    return list;
}

// The ffmpeg the program runs: the user's choice, else the one on the PATH.
QString ffmpegLocation()
{
    return ChosenProgram(HostCommand("getoptionvalue", QStringLiteral("<optionname>ffmpegPath</optionname>")),
                         QStringLiteral("ffmpeg"));
}

QKResult getIdentifier(IQKPlugin *, char **result)
{
    return AnswerText(result, "{5E0C7A52-3B1D-4F6E-9A28-C4D7B18E6F03}");
}

constexpr TPluginTexts videoServicesTitle = {"Video services", "Videodienste", "Видеосервисы", "Відеосервіси"};
constexpr TPluginTexts videoServicesDescription = {
    "Finds the media of video pages with yt-dlp, and fetches streamed media and subtitles with yt-dlp and ffmpeg.",
    "Findet die Medien von Videoseiten mit yt-dlp und lädt gestreamte Medien und Untertitel mit yt-dlp und "
    "ffmpeg herunter.",
    "Находит медиафайлы видеостраниц с помощью yt-dlp и скачивает потоковые медиафайлы и субтитры с помощью "
    "yt-dlp и ffmpeg.",
    "Знаходить медіафайли відеосторінок за допомогою yt-dlp і завантажує потокові медіафайли та субтитри за "
    "допомогою yt-dlp і ffmpeg.",
};

QKResult getTitle(IQKPlugin *, char **result)
{
    return AnswerText(result, PluginTextInHostLanguage(videoServicesTitle));
}

QKResult getVersionText(IQKPlugin *, char **result)
{
    return AnswerText(result, "1.0.0");
}

QKResult getDescriptionText(IQKPlugin *, char **result, const char *language)
{
    return AnswerText(result, PluginTextIn(videoServicesDescription, QString::fromUtf8(language)));
}

QKResult handleEvent(IQKPlugin *, char **result, const char *, const char *)
{
    return AnswerText(result, nullptr);
}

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
    return RegisterPlugin(&plugin, result);
}

// On Linux the page itself is left to yt-dlp: an empty answer sends the download there.
__attribute__((visibility("default"))) const char *TryGetNewTubeURLFromHTML(const char *, const char *, int32_t,
                                                                            int32_t)
{
    return nullptr;
}

__attribute__((visibility("default"))) uint8_t isURLFromTubeSite(const char *hostName, const char *url)
{
    return guarded<uint8_t>(0, [&] { return uint8_t(sites().IsTubeSite(siteHost(hostName, url))); });
}

__attribute__((visibility("default"))) uint8_t isYtdlURL(const char *hostName, const char *url)
{
    return guarded<uint8_t>(0, [&] { return uint8_t(sites().IsToolSite(siteHost(hostName, url))); });
}

__attribute__((visibility("default"))) const char *CorrectYouTubeURL(const char *url)
{
    return guarded<const char *>(url, [&] { return keep(CorrectedSlot, WatchPageURL(text(url))); });
}

__attribute__((visibility("default"))) const char *GetListAvailableYTFormats(const char *pageText, uint8_t)
{
    return guarded<const char *>(nullptr, [&] { return keep(FormatsSlot, FormatListFromPage(text(pageText))); });
}

__attribute__((visibility("default"))) const char *TryGetNewTubeURLByYTDL(const char *url, const char *parameters,
                                                                          const char *const *cancel,
                                                                          const char **status)
{
    // A failure is an "error" answer, never an empty one.
    const char *answer = guarded<const char *>(nullptr, [&] {
        return keep(ResolveSlot, ResolveWithTool(text(url), text(parameters), cancel, status, ffmpegLocation()));
    });
    return answer ? answer : "<error>failed</error>";
}

__attribute__((visibility("default"))) const char *TryGetSubTitlesByYTDL(const char *url, const char *parameters)
{
    return guarded<const char *>(nullptr, [&] {
        return keep(SubtitlesSlot, FetchSubtitles(text(url), text(parameters), ffmpegLocation()));
    });
}
}
