#pragma once

// What the tests of windows in sight share: the windows that count down, as the tests give them their seconds, and
// the windows of the program kept on top, as the tests show them beside those.

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "ServerView.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/LoginDialogF.h"
#include "dialogs/MessageF.h"
#include "mainwindow/CreatedForm.h"
#include "services/DialogServices.h"
#include "widgets/ProgressF.h"

// Its own timer no longer ticks: the test gives a counting window its seconds.
inline void takeOverCount(QWidget &window)
{
    for (QTimer *timer : window.findChildren<QTimer *>())
        if (timer->interval() == 1000)
            timer->setInterval(3600 * 1000);
}

// A window that counts down, as the test drives it: one second of its count at a time.
struct CountingWindow
{
    QPointer<QWidget> Window;
    std::function<int()> Left;
    std::function<void()> Tick;
};

inline CountingWindow countingMessageBox(TMessageForm &box)
{
    takeOverCount(box);
    return {&box, [&box] { return box.TimerTag; }, [&box] { box.TimerTimer(); }};
}

// A window of the program kept on top, shown, with what keeps it while the test holds it.
struct Cover
{
    QPointer<QWidget> Window;
    std::shared_ptr<void> Owner;
};

template <typename Window>
Cover ownedCover(Window *window)
{
    std::shared_ptr<Window> owner(window);
    return {dynamic_cast<QWidget *>(window), owner};
}

struct CoveringKind
{
    const char *Name;
    std::function<Cover(TMainForm &)> Show;
};

inline const CoveringKind coveringKinds[] = {
    {"a completion window",
     [](TMainForm &) {
         Cover cover = ownedCover(AppContext().Dialogs->CreateDownloadCompleteWindow(nullptr).release());
         std::static_pointer_cast<IDownloadCompleteWindow>(cover.Owner)
             ->ShowForDownload("a.zip", "/tmp/a.zip", "http://127.0.0.1/a.zip", 10);
         return cover;
     }},
    {"an add window",
     [](TMainForm &form) {
         form.OpenAddDownloadWindow(nullptr, QStringLiteral("http://127.0.0.1/setup.zip"), {}, {}, true, 0, {}, {}, {},
                                    {}, {}, {}, 0);
         TFileInfoForm *window = nullptr;
         return QTest::qWaitFor([&window] { return (window = visibleWindow<TFileInfoForm>()) != nullptr; }, sightBoundMs)
                    ? Cover{window, nullptr}
                    : Cover{};
     }},
    {"Links to download",
     [](TMainForm &form) {
         Cover cover = ownedCover(new TCatchURLsForm(form, &form));
         cover.Window->show();
         return cover;
     }},
    {"a progress window",
     [](TMainForm &form) {
         form.SetupProgressWindow("Reading", "Reading the list", false, 100);
         return Cover{visibleWindow<TProgressForm>(), nullptr};
     }},
    {"a login window",
     [](TMainForm &form) {
         auto *login = new TLoginDialogForm(form, &addDownload(form), &form);
         login->ShowForDownload({});
         return ownedCover(login);
     }},
};
