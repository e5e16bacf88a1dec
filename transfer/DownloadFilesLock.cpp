/*
 * Builds the lock at the first call, once even across threads.
 */
#include "transfer/DownloadFilesLock.h"

QRecursiveMutex &DownloadFilesLock()
{
    static QRecursiveMutex lock;
    return lock;
}
