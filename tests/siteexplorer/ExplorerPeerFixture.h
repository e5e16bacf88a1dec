#pragma once

#include <gtest/gtest.h>

#include <QTreeWidget>

#include "FakeServices.h"
#include "TestFolders.h"
#include "downloads/LogList.h"
#include "downloads/SitePasswordList.h"
#include "fakes/FakeMainForm.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "siteexplorer/SiteExplorerF.h"

// The site explorer's window listing servers on 127.0.0.1 through its hosts' own listing jobs, with the
// options of a test that retries at once. A fixture sets what else it needs, then calls openWindow().
class ExplorerPeerWindow : public ::testing::Test
{
protected:
    ExplorerPeerWindow()
    {
        options.AttemptPause = 0;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberRestartAttempt = 5;
        options.MaxNumberSections = 10;
        options.UseFTPPASVMode = true;
        options.MaxNumberSimultaneouslyDownloads = 5;
        mainForm.ProgrammOptions = &options;
        services.MainWindow.Proxies = &proxies;
        services.MainWindow.SiteRules = &rules;
    }

    // The window goes before the fixture's servers, as a user closes it before a server stops.
    void TearDown() override { form.reset(); }

    void openWindow() { form = std::make_unique<TSiteExplorerForm>(mainForm); }
    QStringList names() const
    {
        QStringList texts;
        for (int i = 0; i < form->ListView->topLevelItemCount(); ++i)
            texts.append(form->ListView->topLevelItem(i)->text(0));
        return texts;
    }
    QString log() const
    {
        QStringList lines;
        if (form->ShownLog) {
            for (const TLogItem &item : form->ShownLog->Items)
                lines.append(item.Text);
        }
        return lines.join(u'\n');
    }

    TestFolders folders;
    FakeServices services;
    FakeSystemFacilities system;
    TProgrammOptions options;
    FakeMainForm mainForm;
    TProxyList proxies{folders.dataDir() + QStringLiteral("plsh.dat")};
    TSitePasswordList rules{folders.dataDir() + QStringLiteral("1.SPL")};
    std::unique_ptr<TSiteExplorerForm> form;
};
