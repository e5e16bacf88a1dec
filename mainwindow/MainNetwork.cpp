#include "mainwindow/MainF.h"

#include "foundation/SystemHelpers.h"

// TODO: the dial-up connection's part of the test.
bool TMainForm::IsConnectionUp()
{
    return IsInternetConnected();
}

// TODO: open the dial-up window for the configured connection.
void TMainForm::StartDialUp()
{
}

// TODO: look the logged-on user and domain up once and keep them.
void TMainForm::GetLogonUser(QString &)
{
}

void TMainForm::GetLogonDomain(QString &)
{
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
