/*
 * Answers the main window's questions about connection, dial-up and log-on. The dial-up calls go
 * to the DialUp object when there is one; without it they do nothing, give null or, for the
 * connection state, ask the system instead. The log-on name and domain are read on demand into one
 * cached pair that both getters share.
 */
#include "mainwindow/MainF.h"

#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "mainwindow/DialUp.h"

bool TMainForm::IsConnectionUp()
{
    return DialUp ? DialUp->IsConnectionUp() : IsInternetConnected();
}

void TMainForm::StartDialUp()
{
    if (DialUp)
        DialUp->StartDialUp();
}

IRemoteAccess *TMainForm::Ras()
{
    return DialUp ? DialUp->Ras.get() : nullptr;
}

void TMainForm::InitDialUp()
{
    if (DialUp)
        DialUp->InitDialUp();
}

void TMainForm::GetLogonUser(QString &user)
{
    // An empty LogonUser marks the pair as not yet read, so a lookup that found no name is
    // repeated on the next call. Without a name the caller's value stays as it was.
    if (LogonUser.isEmpty())
        GetUserAndDomain(LogonUser, LogonDomain);
    if (!LogonUser.isEmpty())
        user = LogonUser;
}

void TMainForm::GetLogonDomain(QString &domain)
{
    // The test is on the user, not the domain, so that an empty domain still counts as an answer
    // and is handed out.
    if (LogonUser.isEmpty())
        GetUserAndDomain(LogonUser, LogonDomain);
    if (!LogonUser.isEmpty())
        domain = LogonDomain;
}

QString TMainForm::AddLanguageParam(const QString &url) const
{
    const QString language = ProgrammOptions ? ProgrammOptions->Language : QString();
    return url + (url.contains(u'?') ? QStringLiteral("&lng=") : QStringLiteral("?lng=")) + language;
}
