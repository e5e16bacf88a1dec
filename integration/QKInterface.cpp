#include "integration/QKInterface.h"

#include <cstring>

#include "integration/QKText.h"

struct TQKHostObject
{
    IQKInterface base;
    uint32_t references;
    TQKInterface *owner;
};

namespace {

TQKHostObject *hostObject(IQKInterface *self)
{
    return reinterpret_cast<TQKHostObject *>(self);
}

uint32_t hostAddRef(IQKInterface *self)
{
    return ++hostObject(self)->references;
}

uint32_t hostRelease(IQKInterface *self)
{
    TQKHostObject *object = hostObject(self);
    const uint32_t left = --object->references;
    if (left == 0)
        delete object;
    return left;
}

QKResult hostQueryInterface(IQKInterface *self, const QKInterfaceId *iid, void **result)
{
    if (!result)
        return QK_E_FAIL;
    if (!iid || std::memcmp(iid, &IID_IQKInterface, sizeof(QKInterfaceId)) != 0) {
        *result = nullptr;
        return QK_E_NOINTERFACE;
    }
    hostAddRef(self);
    *result = self;
    return QK_OK;
}

QKResult hostRunCommand(IQKInterface *self, char **result, const char *action, const char *parameters)
{
    if (!result)
        return QK_E_FAIL;
    TQKInterface *owner = hostObject(self)->owner;
    const QString reply = owner ? owner->RunCommand(QString::fromUtf8(action), QString::fromUtf8(parameters))
                                : QString();
    QKReplaceText(result, reply);
    return QK_OK;
}

const IQKInterfaceVtbl HostTable = {hostQueryInterface, hostAddRef, hostRelease, hostRunCommand};

} // namespace

TQKInterface::TQKInterface() : object(new TQKHostObject{{&HostTable}, 1, this})
{
}

TQKInterface::~TQKInterface()
{
    object->owner = nullptr;
    hostRelease(&object->base);
}

IQKInterface *TQKInterface::Interface() const
{
    return &object->base;
}

QString TQKInterface::RunCommand(const QString &, const QString &)
{
    return QString();
}
