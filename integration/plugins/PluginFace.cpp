#include "integration/plugins/PluginFace.h"

#include <cstdlib>
#include <cstring>

QString RunHostCommand(IQKInterface *host, const char *action, const QString &parameters)
{
    if (!host)
        return QString();
    char *answer = nullptr;
    host->lpVtbl->RunCommand(host, &answer, action, parameters.toUtf8().constData());
    const QString result = answer ? QString::fromUtf8(answer) : QString();
    std::free(answer);
    return result;
}

QKResult AnswerText(char **result, const char *value)
{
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
