/* A plug-in for the tests, in C. It appends every call it gets to the file named by
 * TARVELO_PLUGIN_JOURNAL, one line "<id> <call> <arguments>". Its id is the name of its file without
 * ".so" unless TEST_PLUGIN_ID fixes one. It fails an event whose data is its own id and answers other
 * events "<id>:<event>", or TEST_EVENT_REPLY when that is defined; built with TEST_FAIL_SWITCH, it fails
 * "plugin_start" and "plugin_stop" too. The event
 * "host_command" runs a host command and answers its result, unjournaled. Built with TEST_THREADED, it
 * also runs host commands from threads of its own: "threads_start" starts them and returns at once,
 * "threads_collect" answers "running" until they are done, then the first thread's last answer. Built with
 * TEST_DESCRIBED, it names a home page, a mail address and a copyright; built with TEST_FAIL_DETAILS, its
 * version and its mail address fail. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "integration/QKPluginIntf.h"

#ifndef TEST_MIN_VERSION
#define TEST_MIN_VERSION "7.1.4"
#endif

#ifndef TEST_VERSION_TEXT
#define TEST_VERSION_TEXT "1.0"
#endif

#ifdef TEST_DESCRIBED
#define TEST_HOME_PAGE "plugin.example"
#define TEST_CONTACT_MAIL "author@plugin.example"
#define TEST_COPYRIGHT "2026 Plug-in makers"
#else
#define TEST_HOME_PAGE NULL
#define TEST_CONTACT_MAIL NULL
#define TEST_COPYRIGHT NULL
#endif

#ifdef TEST_FAIL_DETAILS
#define TEST_DETAIL_RESULT QK_E_FAIL
#else
#define TEST_DETAIL_RESULT QK_OK
#endif

static char ownId[256];
static IQKInterface *host;
static uint32_t references;

static void journal(const char *format, ...)
{
    const char *path = getenv("TARVELO_PLUGIN_JOURNAL");
    FILE *file = path ? fopen(path, "a") : NULL;
    if (!file)
        return;
    fprintf(file, "%s ", ownId);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(file, format, arguments);
    va_end(arguments);
    fputc('\n', file);
    fclose(file);
}

static void findOwnId(void)
{
#ifdef TEST_PLUGIN_ID
    snprintf(ownId, sizeof ownId, "%s", TEST_PLUGIN_ID);
#else
    Dl_info info;
    if (!dladdr((void *)findOwnId, &info) || !info.dli_fname)
        return;
    const char *slash = strrchr(info.dli_fname, '/');
    snprintf(ownId, sizeof ownId, "%s", slash ? slash + 1 : info.dli_fname);
    char *suffix = strstr(ownId, ".so");
    if (suffix)
        *suffix = '\0';
#endif
}

static void replaceText(char **slot, const char *text)
{
    free(*slot);
    *slot = text && *text ? strdup(text) : NULL;
}

static QKResult queryInterface(IQKPlugin *self, const QKInterfaceId *iid, void **object)
{
    if (memcmp(iid, &IID_IQKPlugin, sizeof *iid) != 0) {
        *object = NULL;
        return QK_E_NOINTERFACE;
    }
    self->lpVtbl->AddRef(self);
    *object = self;
    return QK_OK;
}

static uint32_t addRef(IQKPlugin *self)
{
    (void)self;
    return ++references;
}

static uint32_t release(IQKPlugin *self)
{
    (void)self;
    if (--references == 0) {
        journal("release");
        if (host)
            host->lpVtbl->Release(host);
        host = NULL;
    }
    return references;
}

static QKResult getIdentifier(IQKPlugin *self, char **result)
{
    (void)self;
    replaceText(result, ownId);
    return QK_OK;
}

static QKResult getTitle(IQKPlugin *self, char **result)
{
    (void)self;
    replaceText(result, "Test plug-in");
    return QK_OK;
}

static QKResult getVersionText(IQKPlugin *self, char **result)
{
    (void)self;
    replaceText(result, TEST_VERSION_TEXT);
    return TEST_DETAIL_RESULT;
}

static QKResult getDescriptionText(IQKPlugin *self, char **result, const char *language)
{
    (void)self;
    replaceText(result, language);
    return QK_OK;
}

static QKResult getContactMail(IQKPlugin *self, char **result)
{
    (void)self;
    replaceText(result, TEST_CONTACT_MAIL);
    return TEST_DETAIL_RESULT;
}

static QKResult getHomePageURL(IQKPlugin *self, char **result)
{
    (void)self;
    replaceText(result, TEST_HOME_PAGE);
    return QK_OK;
}

static QKResult getCopyrightText(IQKPlugin *self, char **result)
{
    (void)self;
    replaceText(result, TEST_COPYRIGHT);
    return QK_OK;
}

static QKResult getMinHostVersion(IQKPlugin *self, char **result)
{
    (void)self;
#ifdef TEST_FAIL_MIN_VERSION
    replaceText(result, "7.1.4");
    return QK_E_FAIL;
#else
    replaceText(result, TEST_MIN_VERSION);
    return QK_OK;
#endif
}

static QKResult attachHost(IQKPlugin *self, IQKInterface *newHost)
{
    (void)self;
    journal("AttachHost");
    newHost->lpVtbl->AddRef(newHost);
    if (host)
        host->lpVtbl->Release(host);
    host = newHost;
    return QK_OK;
}

static QKResult showOptions(IQKPlugin *self, const char *parameters)
{
    (void)self;
    journal("ShowOptions %s", parameters);
    return QK_OK;
}

/* Runs the host command "<action>\n<parameters>" and stores its answer as the event's reply. */
static void runHostCommand(char **result, const char *eventData)
{
    const char *newline = eventData ? strchr(eventData, '\n') : NULL;
    char *action = newline ? strndup(eventData, (size_t)(newline - eventData)) : strdup(eventData ? eventData : "");
    char *answer = NULL;
    host->lpVtbl->RunCommand(host, &answer, action, newline ? newline + 1 : "");
    free(action);
    free(*result);
    *result = answer;
}

#ifdef TEST_THREADED
#include <pthread.h>

enum { MaxWorkers = 16 };

struct worker
{
    pthread_t thread;
    char *action;
    const char *parameters;
    int repeat;
    char *answer;
};

static struct worker workers[MaxWorkers];
static int workerCount;
static int workersDone;

static void *work(void *data)
{
    struct worker *worker = data;
    for (int i = 0; i < worker->repeat; ++i) {
        char *answer = NULL;
        host->lpVtbl->RunCommand(host, &answer, worker->action, worker->parameters);
        free(worker->answer);
        worker->answer = answer;
    }
    __atomic_add_fetch(&workersDone, 1, __ATOMIC_SEQ_CST);
    return NULL;
}

/* "<threads> <repeat> <action>\n<parameters>": every thread runs the command repeat times. */
static void startThreads(const char *eventData)
{
    int count = 0, repeat = 0, offset = 0;
    const char *newline = eventData ? strchr(eventData, '\n') : NULL;
    if (!newline || sscanf(eventData, "%d %d %n", &count, &repeat, &offset) < 2 || count < 1 ||
        count > MaxWorkers || workerCount)
        return;
    char *action = strndup(eventData + offset, (size_t)(newline - eventData - offset));
    char *parameters = strdup(newline + 1);
    workersDone = 0;
    for (workerCount = 0; workerCount < count; ++workerCount) {
        workers[workerCount] = (struct worker){.action = action, .parameters = parameters, .repeat = repeat};
        pthread_create(&workers[workerCount].thread, NULL, work, &workers[workerCount]);
    }
}

static void collectThreads(char **result)
{
    if (__atomic_load_n(&workersDone, __ATOMIC_SEQ_CST) < workerCount) {
        replaceText(result, "running");
        return;
    }
    for (int i = 0; i < workerCount; ++i)
        pthread_join(workers[i].thread, NULL);
    replaceText(result, workerCount ? workers[0].answer : NULL);
    if (workerCount) {
        free(workers[0].action);
        free((char *)workers[0].parameters);
    }
    for (int i = 0; i < workerCount; ++i)
        free(workers[i].answer);
    workerCount = 0;
}
#endif

static QKResult handleEvent(IQKPlugin *self, char **result, const char *eventName, const char *eventData)
{
    (void)self;
    if (strcmp(eventName, "host_command") == 0 && host) {
        runHostCommand(result, eventData);
        return QK_OK;
    }
#ifdef TEST_THREADED
    if (strcmp(eventName, "threads_start") == 0 && host) {
        startThreads(eventData);
        return QK_OK;
    }
    if (strcmp(eventName, "threads_collect") == 0) {
        collectThreads(result);
        return QK_OK;
    }
#endif
    journal("%s %s", eventName, eventData ? eventData : "");
#ifdef TEST_EVENT_HOOK
    /* A library that includes this one answers its own events. */
    if (TEST_EVENT_HOOK(result, eventName, eventData))
        return QK_OK;
#endif
    char reply[600];
    if (strcmp(eventName, "ask_host") == 0 && host) {
        char *answer = strdup("stale");
        host->lpVtbl->RunCommand(host, &answer, "unknown_command", eventData);
        snprintf(reply, sizeof reply, "host:[%s]", answer ? answer : "");
        free(answer);
    } else {
#ifdef TEST_EVENT_REPLY
        snprintf(reply, sizeof reply, "%s", TEST_EVENT_REPLY);
#else
        snprintf(reply, sizeof reply, "%s:%s", ownId, eventName);
#endif
    }
    replaceText(result, reply);
#ifdef TEST_FAIL_SWITCH
    if (strcmp(eventName, "plugin_start") == 0 || strcmp(eventName, "plugin_stop") == 0)
        return QK_E_FAIL;
#endif
    return eventData && strcmp(eventData, ownId) == 0 ? QK_E_FAIL : QK_OK;
}

static const IQKPluginVtbl table = {
    queryInterface, addRef,   release,  getIdentifier, getTitle,    getVersionText, getDescriptionText,
    getContactMail, getHomePageURL, getCopyrightText, getMinHostVersion, attachHost, showOptions, NULL,
    handleEvent,
};

static IQKPlugin plugin = {&table};

__attribute__((destructor)) static void unloaded(void)
{
    journal("unloaded");
}

#ifdef TEST_NO_EXPORT
__attribute__((visibility("hidden")))
#endif
QKResult RegisterPlugIn(IQKPlugin **result)
{
    findOwnId();
    references = 1;
#if defined(TEST_REGISTER_FAILS)
    *result = &plugin;
    return QK_E_FAIL;
#elif defined(TEST_REGISTER_YIELDS_NOTHING)
    (void)plugin;
    *result = NULL;
    return QK_OK;
#else
    *result = &plugin;
    return QK_OK;
#endif
}
