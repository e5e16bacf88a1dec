#pragma once

#include <QString>

#include "integration/QKPluginIntf.h"

struct TQKHostObject;

// The program's side of the plug-in interface: the text commands plug-ins run. The interface object
// handed to plug-ins may outlive this one while a plug-in still holds it; its commands then answer the
// empty text.
class TQKInterface
{
public:
    TQKInterface();
    ~TQKInterface();
    TQKInterface(const TQKInterface &) = delete;
    TQKInterface &operator=(const TQKInterface &) = delete;

    // The interface plug-ins receive in AttachHost.
    IQKInterface *Interface() const;
    // Runs a host command; an unknown action answers the empty text and does nothing. Actions match with
    // A to Z in either case. Called from another thread, the command runs on the GUI thread while the
    // caller waits, except the external downloader's reports, which are only queued.
    QString RunCommand(const QString &action, const QString &parameters);

private:
    TQKHostObject *object;
};
