#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TMainForm;
class TMessageBroadcast;

// The entries of the settings value "IEBarHandle", in order: the texts before each "#". Reading stops at a
// "#" that opens the rest and at a rest without one.
QStringList ToolbarHandleEntries(const QString &value);

// What the main window tells other programs: that the options changed (to everyone listening, and to the
// browser toolbars that wrote their window handles into "IEBarHandle"), and those toolbars the total
// speed with the indicator's scale, or the program's exit.
class TProgramNotices final : public QObject
{
public:
    explicit TProgramNotices(TMainForm &form);
    ~TProgramNotices() override;

    // A toolbar's entries beyond this many are cut when the toolbars are told of changed options.
    static constexpr int MaxToolbarEntries = 50;
    static constexpr int CutToolbarEntries = 40;
    // The code of the exit notice and what the toolbars receive for it.
    static constexpr qint64 ExitCode = 666;
    static constexpr qint64 ExitNotice = 201;

    void NotifyOptionsChanged();
    void NotifyBrowserToolbars();
    // value and code travel as lParam and code + 1000; (0, ExitCode) becomes the exit notice.
    void SendToolbarsSpeed(qint64 value, qint64 code);

    // The session bus's broadcast, made on first use on the user's session bus unless set before.
    std::unique_ptr<TMessageBroadcast> Broadcast;
    // Posts a message to a window by its handle; true when it was sent.
    std::function<bool(qint64 handle, const QString &message, qint64 wParam, qint64 lParam)> PostToWindow;

private:
    // Posts the notice to each entry that is a number other than 0; one that fails is skipped.
    void postToToolbars(const QStringList &entries, qint64 wParam, qint64 lParam);

    TMainForm &form;
};
