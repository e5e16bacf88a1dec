#pragma once

#include <QtGlobal>

// One connection of a transfer, fetching one part of the file. The HTTP and FTP sections derive from it;
// the transfer owns its sections in ten slots and reaches them only through this interface.
class TDownloadSection
{
public:
    virtual ~TDownloadSection() = default;

    // The part this section fetches, -1 once that part is whole.
    virtual qint32 Part() const = 0;
    // Whether data arrived since the section last (re)started.
    virtual bool IsReceiving() const = 0;
    // Closes the connection. The section then reports its end with the transfer's DeleteSectionLater;
    // its socket goes to the transfer's park list, never freed inside its own events. Repeated calls
    // do nothing.
    virtual void Close() = 0;
    // Asks for the part again on a new request; with closeSocket the connection is dropped first.
    virtual void Restart(bool closeSocket) = 0;
    // Asked on each section-manager pass while the section is marked for deletion: true while it should
    // wait longer for its connection's events (each call counts one pass).
    virtual bool WaitBeforeDelete() { return false; }
    // No handler of the section is running: it may be freed.
    virtual bool CanFree() const { return true; }
};
