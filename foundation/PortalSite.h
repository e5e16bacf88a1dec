#pragma once

#include <QString>

// The addresses of the program's web services, chosen once at start-up (and again when the interface
// language changes) and read by the windows.
struct TPortalSite
{
    QString PortalHost;
    QString PortalNewsURL;
    QString PortalURLShareURL;
    QString PortalURLShareCheckURL;
    QString PortalSearchURL;
    QString PortalSiteURL;
    QString PortalSearchPathURL;
    QString PortalCommentURL;
    QString PortalFileURL;
    QString PortalTitle;
    QString PortalShortName;
    QString PortalLogoFile;
    QString HelpFileName;
    // The help pages' folder below the program's, with its "/"; a page it lacks is read in English.
    QString HelpFolder = QStringLiteral("help/");
};

const TPortalSite &PortalSite();

// choice: an index into the host list, or (longer than two characters) a host in the stored alphabet
// form; russianSet picks the list for a Russian or Belarusian interface.
void SetupPortalSite(const QString &choice, bool russianSet);
// Puts site in the place of the chosen addresses, so that a test reaches a server of its own.
void SetPortalSite(const TPortalSite &site);
