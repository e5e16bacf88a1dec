#pragma once

#include <QRecursiveMutex>

// The one process-wide lock of the partial files, their part tables and the parked sockets. It is
// re-entrant: a read resumed by the speed limiter writes data while the limiter holds it.
QRecursiveMutex &DownloadFilesLock();
