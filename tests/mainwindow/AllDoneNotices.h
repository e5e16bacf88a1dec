#pragma once

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "PrivateSessionBus.h"
#include "fakes/FakeNotificationService.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/MainF.h"
#include "mainwindow/TrayArea.h"
#include "platform/gui/DesktopNotifications.h"

// The notices that all downloads are done, as the user gets them: from the desktop (a notification service
// on a session bus of the test's own), or beside a completed download's notice that the program shows lower.
// The test ticks the main timer itself.
class AllDoneNotices
{
public:
    explicit AllDoneNotices(TMainForm &form) : form(form)
    {
        EXPECT_FALSE(bus.Address.isEmpty());
        form.Tray->Notifications = std::make_unique<TDesktopNotifications>(bus.Connect(QStringLiteral("program")));
        form.ProgrammOptions->BaloonTrayAllDownloadComplete = true;
        form.Timer->blockSignals(true);
    }

    // The main timer ticks until a new notice came; false when none did within boundMs.
    bool came(int boundMs = 60000)
    {
        const qsizetype before = fromDesktop();
        return waitUntil(
            [&] {
                waitUntil([] { return false; }, 50);
                return tickShowedOne(before);
            },
            boundMs);
    }
    // Whether a new notice came within ticks main-timer ticks.
    bool cameWithinTicks(int ticks)
    {
        const qsizetype before = fromDesktop();
        for (int tick = 0; tick < ticks; ++tick) {
            QCoreApplication::processEvents();
            if (tickShowedOne(before))
                return true;
        }
        return false;
    }

private:
    qsizetype fromDesktop() const
    {
        const QList<QVariantList> notices = desktop.Notices();
        return std::count_if(notices.begin(), notices.end(),
                             [&](const QVariantList &notice) { return notice.value(4).toString() == text; });
    }
    bool tickShowedOne(qsizetype before)
    {
        form.TimerTimer();
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowTitle() == QStringLiteral("Tarvelo - ") + text) {
                window->hide();
                return true;
            }
        return fromDesktop() > before;
    }

    TMainForm &form;
    PrivateSessionBus bus;
    FakeNotificationService desktop{bus.Connect(QStringLiteral("service")), {QStringLiteral("body")}};
    const QString text = form.MainText(15427);
};
