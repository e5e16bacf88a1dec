/*
 * Implements the simulated dial-up service and the few other facilities that need more than a
 * field. A dial takes its entry from PhoneBook, gets a new handle, sets the final state at once
 * and replays the entry's script on a separate thread. Later state, speed and hang-up calls find
 * the connection by that handle. WaitForDials must run before a test relies on all progress having
 * been reported.
 */
#include "fakes/FakeSystemFacilities.h"

namespace {

constexpr quintptr FirstDialledHandle = 100;

} // namespace

FakeSystemFacilities::~FakeSystemFacilities()
{
    // Joined first, because destroying a std::thread that is still joinable ends the program.
    WaitForDials();
    SetSystemFacilities(nullptr);
}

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
    // Too many connections are cut to maxCount, unlike the entry list below, which fails when the
    // names do not fit: with three items and a limit of two, this returns two and that one returns
    // false.
    connections = DialUpConnections.mid(0, maxCount);
    return true;
}

bool FakeSystemFacilities::HangUpDialUpConnection(quintptr handle)
{
    record(QStringLiteral("HangUpDialUpConnection"), handle);
    // Checked first because operator[] would add an unknown handle to the map.
    if (DialledStates.contains(handle))
        DialledStates[handle] = DialUpStateDisconnected;
    return true;
}

bool FakeSystemFacilities::ListDialUpEntries(int maxCount, QStringList &names) const
{
    if (!DialUp || PhoneBook.size() > maxCount)
        return false;
    names = PhoneBook.keys();
    return true;
}

bool FakeSystemFacilities::ReadDialUpParams(TDialUpParams &params) const
{
    if (!DialUp || !PhoneBook.contains(params.EntryName))
        return false;
    // Copied before params is overwritten, so that the caller gets back the name it asked for even
    // if the stored parameters carry another.
    const QString entry = params.EntryName;
    params = PhoneBook[entry].Params;
    params.EntryName = entry;
    return true;
}

bool FakeSystemFacilities::WriteDialUpParams(const TDialUpParams &params)
{
    if (!DialUp || !PhoneBook.contains(params.EntryName))
        return false;
    TDialUpParams &stored = PhoneBook[params.EntryName].Params;
    stored.UserName = params.UserName;
    stored.Password = params.Password;
    return true;
}

bool FakeSystemFacilities::DialUpEntry(const TDialUpParams &params, TDialUpProgress progress, quintptr &handle)
{
    // Noted before the checks, so refused dials are in the list too.
    Dials.append(params);
    if (!DialUp || RefusesDial || !PhoneBook.contains(params.EntryName))
        return false;
    // Entries are never removed, so handles stay unique: 100, then 101.
    handle = FirstDialledHandle + dialledEntries.size();
    dialledEntries[handle] = params.EntryName;
    const QList<QPair<quint32, quint32>> script = PhoneBook[params.EntryName].Script;
    const bool connects = script.contains({DialUpStateConnected, 0});
    DialledStates[handle] = connects ? DialUpStateConnected : DialUpStateOpenPort;
    // Script and callback are captured by value because the thread can outlive this call and the
    // phone book may change meanwhile.
    if (progress)
        dialThreads.emplace_back([script, progress] {
            for (const auto &[state, error] : script)
                progress(0, state, error);
        });
    return true;
}

void FakeSystemFacilities::WaitForDials()
{
    for (std::thread &dial : dialThreads)
        dial.join();
    dialThreads.clear();
}

bool FakeSystemFacilities::DialUpConnectionState(quintptr handle, quint32 &state) const
{
    if (!DialledStates.contains(handle))
        return false;
    state = DialledStates[handle];
    return true;
}

bool FakeSystemFacilities::DialUpConnectionSpeed(quintptr handle, quint32 &bitsPerSecond) const
{
    // An unknown handle leads to an empty name and, if no entry has that name, to a default entry
    // with speed 0, which counts as unknown.
    const quint32 speed = PhoneBook.value(dialledEntries.value(handle)).Speed;
    if (DialledStates.value(handle) != DialUpStateConnected || speed == 0)
        return false;
    bitsPerSecond = speed;
    return true;
}

bool FakeSystemFacilities::DialUpErrorText(quint32 error, QString &text) const
{
    if (!DialUpErrors.contains(error))
        return false;
    text = DialUpErrors[error];
    return true;
}
