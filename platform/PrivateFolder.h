#pragma once

#include <QString>
#include <sys/types.h>
#include <unistd.h>

// How a folder that must belong to the user alone was found.
enum class TPrivateFolderState
{
    Ready,         // a real folder of the user with mode 0700 (created or narrowed if needed)
    SymbolicLink,  // refused: whoever controls the link's target could take the folder over
    ForeignOwner,  // refused: another user owns it
    NotAFolder,    // refused: something else has the name
    Unavailable    // it cannot be created or its mode cannot be set
};

// Makes folder (and its missing parents) a private folder of the user ownerId: a missing one is created
// with mode 0700, the user's own with a wider mode is narrowed to 0700, anything else is refused.
TPrivateFolderState PreparePrivateFolder(const QString &folder, uid_t ownerId = getuid());

// A line for the user saying why folder was refused.
QString PrivateFolderProblem(TPrivateFolderState state, const QString &folder);

// The user's runtime folder + title + "/"; empty when the system offers no runtime folder.
QString RuntimeFolderFor(const QString &title);

// The folder that holds the instance lock and the hand-over socket of every copy of the program: the
// runtime folder's title folder, else "<title>-<user id>/" in the system's temporary folder.
QString InstanceFolder(const QString &title);

// The instance lock's file and the hand-over socket in the instance folder of the copies titled title.
QString InstanceLockFile(const QString &title);
QString InstanceSocketFile(const QString &title);
