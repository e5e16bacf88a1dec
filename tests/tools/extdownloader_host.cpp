// Loads the external downloader's library as the program does and has it start its aria2c:
// extdownloader_host <library> <data folder>. Prints "ready" once aria2c runs, then waits to be killed,
// so that a test can see aria2c end with its program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>

#include "integration/QKPluginIntf.h"

namespace {

QString dataDir;

QKResult queryInterface(IQKInterface *, const QKInterfaceId *, void **object)
{
    *object = nullptr;
    return QK_E_NOINTERFACE;
}

uint32_t reference(IQKInterface *)
{
    return 1;
}

// The few host commands the library asks for its set-up.
QKResult runCommand(IQKInterface *, char **result, const char *action, const char *)
{
    QString answer;
    if (std::strcmp(action, "getappdatadir") == 0)
        answer = dataDir;
    else if (std::strcmp(action, "getlistdir") == 0)
        answer = dataDir + QStringLiteral("lists/");
    else if (std::strcmp(action, "getprogramname") == 0)
        answer = QStringLiteral("Tarvelo");
    std::free(*result);
    *result = strdup(answer.toUtf8().constData());
    return QK_OK;
}

const IQKInterfaceVtbl hostTable = {queryInterface, reference, reference, runCommand};
IQKInterface host = {&hostTable};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    dataDir = QString::fromLocal8Bit(argv[2]);
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto registerPlugIn =
        library ? reinterpret_cast<QKRegisterPlugInFunc>(dlsym(library, QK_REGISTER_PLUGIN_SYMBOL)) : nullptr;
    IQKPlugin *plugin = nullptr;
    if (!registerPlugIn || registerPlugIn(&plugin) != QK_OK || !plugin)
        return 1;
    plugin->lpVtbl->AttachHost(plugin, &host);
    // Any file command needs aria2c running to know its jobs' folders.
    char *reply = nullptr;
    plugin->lpVtbl->HandleEvent(plugin, &reply, "ext_download_fileordirexists", "<filename>/</filename>");
    std::free(reply);
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        pause();
}
