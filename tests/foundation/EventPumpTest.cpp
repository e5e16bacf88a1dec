/*
 * Checks that PumpMessages runs queued calls, even ones posted by other queued calls, before it
 * returns, and that a quit delivered during a pump still ends the main loop. Both tests post to
 * qApp, so an application object must exist.
 */
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "foundation/EventPump.h"

TEST(PumpMessages, RunsWhatWasPostedBeforeItReturns)
{
    QStringList ran;
    QMetaObject::invokeMethod(qApp, [&] { ran << "first"; }, Qt::QueuedConnection);
    // Posted by a pending call: the pump runs it as well.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            ran << "second";
            QMetaObject::invokeMethod(qApp, [&] { ran << "third"; }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    PumpMessages();
    EXPECT_EQ(ran, QStringList({"first", "second", "third"}));
}

TEST(PumpMessages, AQuitAskedForWhileItRunsStillEndsTheMainLoop)
{
    bool pumped = false;
    // Runs inside exec(), so the quit arrives in the nested pump.
    QTimer::singleShot(0, qApp, [&] {
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        PumpMessages();
        pumped = true;
    });
    // Only reached when the quit was lost.
    QTimer failsafe;
    failsafe.setSingleShot(true);
    // Code 7 tells this exit from a quit's 0.
    QObject::connect(&failsafe, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
    failsafe.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(pumped);
}
