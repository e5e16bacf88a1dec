/* A video-services library for the tests: the test plug-in's face (its id is its file name) and the seven
 * exports, answering from the script file named by TARVELO_VIDEOSERV_SCRIPT, read at every call. A line
 * "<export> <answer>" is that export's answer ("1" for the Boolean ones); none: a null answer. The line
 * "status <text>" makes the resolve publish that status as it starts, and "resolveMs <n>" makes it run
 * until it reads "stop" or n ms have passed. Every call is journaled (see TestPlugin.c), the resolve also
 * as it returns. */
#include "TestPlugin.c"

#include <time.h>

#include "integration/VideoServicesIntf.h"

static __thread char *answers[5];
static __thread char *statusText;

/* The value of the script's line for key, newly allocated; null when there is none. */
static char *scripted(const char *key)
{
    const char *path = getenv("TARVELO_VIDEOSERV_SCRIPT");
    FILE *file = path ? fopen(path, "r") : NULL;
    if (!file)
        return NULL;
    char line[4096];
    char *value = NULL;
    const size_t length = strlen(key);
    while (!value && fgets(line, sizeof line, file)) {
        line[strcspn(line, "\n")] = '\0';
        if (strncmp(line, key, length) == 0 && line[length] == ' ')
            value = strdup(line + length + 1);
    }
    fclose(file);
    return value;
}

/* The answer of export slot, kept until the same export is called again on this thread. */
static const char *answer(int slot, const char *key)
{
    free(answers[slot]);
    answers[slot] = scripted(key);
    return answers[slot];
}

static uint8_t yes(const char *key)
{
    char *value = scripted(key);
    const uint8_t result = value && strcmp(value, "1") == 0;
    free(value);
    return result;
}

static long long nowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

const char *TryGetNewTubeURLFromHTML(const char *url, const char *pageText, int32_t videoQuality, int32_t videoFormat)
{
    journal("TryGetNewTubeURLFromHTML %s %d %d %zu", url, videoQuality, videoFormat, strlen(pageText));
    return answer(0, "TryGetNewTubeURLFromHTML");
}

uint8_t isURLFromTubeSite(const char *host, const char *url)
{
    journal("isURLFromTubeSite %s %s", host, url);
    return yes("isURLFromTubeSite");
}

const char *CorrectYouTubeURL(const char *url)
{
    journal("CorrectYouTubeURL %s", url);
    return answer(1, "CorrectYouTubeURL");
}

const char *GetListAvailableYTFormats(const char *pageText, uint8_t flag)
{
    journal("GetListAvailableYTFormats %d %s", flag, pageText);
    return answer(2, "GetListAvailableYTFormats");
}

const char *TryGetNewTubeURLByYTDL(const char *url, const char *parameters, const char *const *cancel,
                                   const char **status)
{
    journal("TryGetNewTubeURLByYTDL %s %s", url, parameters);
    free(statusText);
    statusText = scripted("status");
    if (statusText)
        __atomic_store_n(status, statusText, __ATOMIC_RELEASE);
    char *wait = scripted("resolveMs");
    const long long until = nowMs() + (wait ? atoll(wait) : 0);
    free(wait);
    const struct timespec step = {0, 10 * 1000000};
    while (nowMs() < until && strcmp(__atomic_load_n(cancel, __ATOMIC_ACQUIRE), VIDEOSERV_STOP) != 0)
        nanosleep(&step, NULL);
    journal("TryGetNewTubeURLByYTDL returns %s %s", url, __atomic_load_n(cancel, __ATOMIC_ACQUIRE));
    return answer(3, "TryGetNewTubeURLByYTDL");
}

uint8_t isYtdlURL(const char *host, const char *url)
{
    journal("isYtdlURL %s %s", host, url);
    return yes("isYtdlURL");
}

const char *TryGetSubTitlesByYTDL(const char *url, const char *parameters)
{
    journal("TryGetSubTitlesByYTDL %s %s", url, parameters);
    return answer(4, "TryGetSubTitlesByYTDL");
}
