#ifndef TARVELO_VIDEOSERVICESINTF_H
#define TARVELO_VIDEOSERVICESINTF_H

/*
 * The video-services library, "videoserv.so". Plain C.
 *
 * The library is a plug-in of the plug-in manager (it exports RegisterPlugIn, see QKPluginIntf.h) and
 * also exports the seven functions below, with C linkage, under the names given. The program opens the
 * file a second time for them; the plug-in's enabled flag decides only whether the program asks
 * isURLFromTubeSite, isYtdlURL and CorrectYouTubeURL.
 *
 * Texts in and out are UTF-8 and zero-terminated. Argument texts belong to the caller and are valid
 * during the call only. A text result belongs to the library and stays valid until the same export is
 * called again on the same thread; the program copies it at once. A null result is the empty text.
 * Booleans are one byte, 0 or 1.
 *
 * TryGetNewTubeURLByYTDL and TryGetSubTitlesByYTDL run on worker threads of the program, possibly several
 * at once; the other exports run on the GUI thread. None of them may throw or end the process.
 *
 * The cancel flag: cancel is the address of a pointer to one of the program's two constant texts
 * "start" and "stop" (VIDEOSERV_START, VIDEOSERV_STOP); the library reads it with
 * __atomic_load_n(cancel, __ATOMIC_ACQUIRE) while it works and ends the call soon after it reads "stop".
 *
 * The status: status is the address of a text pointer, the empty text at the start. The library may
 * publish a status text (the name of the file it writes) with __atomic_store_n(status, text,
 * __ATOMIC_RELEASE). The program takes it with a compare-and-swap that puts the empty text back, so a
 * newer status is never lost. A published text stays valid until the thread that made the call calls the
 * library again or ends (thread-local storage does it); the program reads it only until it has seen the
 * call return.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VIDEOSERV_START "start"
#define VIDEOSERV_STOP "stop"

/* A tag string telling the download its new address, name, cookies and further values; empty: nothing
 * found. videoQuality and videoFormat are the program's quality and format codes. */
typedef const char *(*VideoservTryGetNewTubeURLFromHTMLFunc)(const char *url, const char *pageText,
                                                            int32_t videoQuality, int32_t videoFormat);
/* Whether url (on host) belongs to a video site the library handles. */
typedef uint8_t (*VideoservIsURLFromTubeSiteFunc)(const char *host, const char *url);
/* url in the form the library prefers. */
typedef const char *(*VideoservCorrectYouTubeURLFunc)(const char *url);
/* The formats listed in a page's text, one "caption|format id" a line; flag: the program passes 1. */
typedef const char *(*VideoservGetListAvailableYTFormatsFunc)(const char *pageText, uint8_t flag);
/* The media links of url found with the video tool, or a tag string with an "error" element. */
typedef const char *(*VideoservTryGetNewTubeURLByYTDLFunc)(const char *url, const char *parameters,
                                                          const char *const *cancel, const char **status);
/* Whether the video tool handles url (on host). */
typedef uint8_t (*VideoservIsYtdlURLFunc)(const char *host, const char *url);
/* The subtitle files fetched for url. */
typedef const char *(*VideoservTryGetSubTitlesByYTDLFunc)(const char *url, const char *parameters);

#ifdef __cplusplus
}
#endif

#endif
