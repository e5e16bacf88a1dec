/* The external downloader's plug-in for the tests, loaded as "extdownloader.so": the test plug-in's face
 * (see TestPlugin.c; every event is journaled) answering the bridge's commands. The script file named by
 * TARVELO_EXTDL_SCRIPT holds lines "<command> <reply>"; a command takes the first line of its name, which
 * is used up. A command without a line: "ext_download_fileordirexists" and "ext_download_filemoveto" act
 * on the disk for the unescaped paths they name, every other command answers nothing. The event
 * "post_reports <threads>" posts each line of the file named by TARVELO_EXTDL_REPORTS as a report through
 * the host command "setdownloadinfofromextdownloaderbyid", spread over that many threads of its own, and
 * returns once all are posted. */
#define TEST_EVENT_HOOK extEvent
static int extEvent(char **result, const char *eventName, const char *eventData);
#include "TestPlugin.c"

#include <pthread.h>
#include <sys/stat.h>

enum { MaxPosters = 16 };

/* The whole file, newly allocated; null when it cannot be read. */
static char *readAll(const char *path)
{
    FILE *file = path ? fopen(path, "rb") : NULL;
    if (!file)
        return NULL;
    fseek(file, 0, SEEK_END);
    const long length = ftell(file);
    fseek(file, 0, SEEK_SET);
    char *text = calloc((size_t)length + 1, 1);
    if (text && fread(text, 1, (size_t)length, file) != (size_t)length) {
        free(text);
        text = NULL;
    }
    fclose(file);
    return text;
}

/* The reply of the script's first line for command, taken out of the script; null when there is none. */
static char *scripted(const char *command)
{
    const char *path = getenv("TARVELO_EXTDL_SCRIPT");
    char *text = readAll(path);
    if (!text)
        return NULL;
    char *remaining = calloc(strlen(text) + 2, 1);
    const size_t length = strlen(command);
    char *value = NULL;
    for (char *line = strtok(text, "\n"); line; line = strtok(NULL, "\n")) {
        if (!value && strncmp(line, command, length) == 0 && line[length] == ' ') {
            value = strdup(line + length + 1);
        } else {
            strcat(remaining, line);
            strcat(remaining, "\n");
        }
    }
    FILE *file = value ? fopen(path, "wb") : NULL;
    if (file) {
        fputs(remaining, file);
        fclose(file);
    }
    free(remaining);
    free(text);
    return value;
}

static void unescape(char *text)
{
    static const char *const entities[][2] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"},
                                              {"&amp;", "&"}};
    char *out = text;
    for (const char *in = text; *in;) {
        size_t i = 0;
        while (i < 5 && strncmp(in, entities[i][0], strlen(entities[i][0])) != 0)
            ++i;
        if (i < 5) {
            *out++ = entities[i][1][0];
            in += strlen(entities[i][0]);
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

/* The unescaped value of the element key, newly allocated; empty when it is missing. */
static char *tagValue(const char *text, const char *key)
{
    char open[64], close[64];
    snprintf(open, sizeof open, "<%s>", key);
    snprintf(close, sizeof close, "</%s>", key);
    const char *start = text ? strstr(text, open) : NULL;
    const char *end = start ? strstr(start, close) : NULL;
    char *value = start && end ? strndup(start + strlen(open), (size_t)(end - start - strlen(open))) : strdup("");
    unescape(value);
    return value;
}

static const char *fileCommand(const char *eventName, const char *eventData)
{
    char *path = tagValue(eventData, "filename");
    const char *reply = NULL;
    struct stat info;
    if (strcmp(eventName, "ext_download_fileordirexists") == 0) {
        reply = stat(path, &info) == 0 ? "1" : "0";
    } else if (strcmp(eventName, "ext_download_filemoveto") == 0) {
        char *target = tagValue(eventData, "movetofn");
        reply = rename(path, target) == 0 ? "1" : "0";
        free(target);
    }
    free(path);
    return reply;
}

struct poster
{
    pthread_t thread;
    char **lines;
    int count;
    int first;
    int step;
};

static void *post(void *data)
{
    const struct poster *poster = data;
    for (int i = poster->first; i < poster->count; i += poster->step) {
        char *answer = NULL;
        host->lpVtbl->RunCommand(host, &answer, "setdownloadinfofromextdownloaderbyid", poster->lines[i]);
        free(answer);
    }
    return NULL;
}

static void postReports(const char *eventData)
{
    int threads = eventData ? atoi(eventData) : 0;
    char *text = readAll(getenv("TARVELO_EXTDL_REPORTS"));
    if (!text || !host || threads < 1 || threads > MaxPosters) {
        free(text);
        return;
    }
    int count = 0;
    for (const char *c = text; *c; ++c)
        count += *c == '\n';
    char **lines = calloc((size_t)count + 1, sizeof *lines);
    count = 0;
    for (char *line = strtok(text, "\n"); line; line = strtok(NULL, "\n"))
        lines[count++] = line;
    struct poster posters[MaxPosters];
    for (int i = 0; i < threads; ++i) {
        posters[i] = (struct poster){.lines = lines, .count = count, .first = i, .step = threads};
        pthread_create(&posters[i].thread, NULL, post, &posters[i]);
    }
    for (int i = 0; i < threads; ++i)
        pthread_join(posters[i].thread, NULL);
    free(lines);
    free(text);
}

static int extEvent(char **result, const char *eventName, const char *eventData)
{
    if (strcmp(eventName, "post_reports") == 0) {
        postReports(eventData);
        replaceText(result, NULL);
        return 1;
    }
    if (strncmp(eventName, "ext_download_", 13) != 0)
        return 0;
    char *reply = scripted(eventName);
    replaceText(result, reply ? reply : fileCommand(eventName, eventData));
    free(reply);
    return 1;
}
