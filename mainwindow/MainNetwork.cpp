#include "mainwindow/MainF.h"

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

void TMainForm::GetLogonUser(QString &user)
{
    if (LogonUser.isEmpty())
        GetUserAndDomain(LogonUser, LogonDomain);
    if (!LogonUser.isEmpty())
        user = LogonUser;
}

void TMainForm::GetLogonDomain(QString &domain)
{
    if (LogonUser.isEmpty())
        GetUserAndDomain(LogonUser, LogonDomain);
    if (!LogonUser.isEmpty())
        domain = LogonDomain;
}

// TODO: append the interface language ("?lng=" or "&lng=") once the options belong to the window.
QString TMainForm::AddLanguageParam(const QString &url) const
{
    return url;
}

// TODO: keep the same-file answers per domain until the program ends.
void TMainForm::RememberSameFileAnswer(const QString &, int)
{
}

int TMainForm::RecalledSameFileAnswer(const QString &) const
{
    return 0;
}
