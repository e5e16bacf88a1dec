#include "fakes/FakeSystemFacilities.h"

QString FakeSystemFacilities::FileSystemType(const QString &path) const
{
    AskedFileSystemPaths.append(path);
    return FileSystem;
}

bool FakeSystemFacilities::RequestPowerAction(TPowerAction action, bool interactive)
{
    record(QStringLiteral("RequestPowerAction"), action, interactive);
    return interactive ? AcceptsInteractivePowerAction : AcceptsPowerAction;
}

bool FakeSystemFacilities::ListDialUpConnections(int maxCount, QList<TDialUpConnection> &connections) const
{
    if (!DialUp)
        return false;
    connections = DialUpConnections.mid(0, maxCount);
    return true;
}

bool FakeSystemFacilities::HangUpDialUpConnection(quintptr handle)
{
    record(QStringLiteral("HangUpDialUpConnection"), handle);
    return true;
}
