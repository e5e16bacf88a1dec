#pragma once

#include <QObject>
#include <QString>

class TClipboardMonitor;
class TMainForm;

// The clipboard watch: a copied link becomes an add-download window, any other copied text the next
// tick's import of a strict list of links.
class TClipboardIntake final : public QObject
{
public:
    // The watch is on when the catching of copied links or of copied video links is.
    explicit TClipboardIntake(TMainForm &form);

    // enable: the catching of copied links; copied video links are caught whenever that switch is on.
    void UpdateClipboardMonitor(bool enable);
    void ClipboardChanged();

    TClipboardMonitor *ClipboardMonitor = nullptr;

    // The pause before the one more read of a clipboard whose text could not be read.
    static constexpr int RereadMs = 100;

private:
    bool catching() const;
    bool addWindowShows(const QString &text) const;
    void takeText(QString text);
    bool takeSingleLink(const QString &text);

    TMainForm &form;
};
