/*
 * Logs the main window's requests to the site explorer and offers a real but empty widget as its
 * file list.
 */
#pragma once

#include <QWidget>

#include "fakes/CallRecorder.h"
#include "siteexplorer/ISiteExplorerForm.h"

// The site explorer's window as the main window sees it, recording calls.
class FakeSiteExplorerForm final : public ISiteExplorerForm, public CallRecorder
{
public:
    // Being a real widget, it needs a running QApplication before the fake is created. FileList
    // hands out its address, which is valid only while the fake lives.
    QWidget ListView;

    void OpenURL(const QString &url, const QString &user, const QString &password) override
    {
        record(QStringLiteral("OpenURL"), url, user, password);
    }
    void ApplyLanguage() override { record(QStringLiteral("ApplyLanguage")); }
    void ApplyMainWindowLook(const QFont &) override { record(QStringLiteral("ApplyMainWindowLook")); }
    void ApplySkin(bool keepLayout) override { record(QStringLiteral("ApplySkin"), keepLayout); }
    // Logged without the "ActionExecute" ending, as is AddURLs, so expected logs must use the
    // short names.
    void ClearURLHistoryListActionExecute() override { record(QStringLiteral("ClearURLHistoryList")); }
    const QWidget *FileList() const override { return &ListView; }
    void AddURLsActionExecute() override { record(QStringLiteral("AddURLs")); }
};
