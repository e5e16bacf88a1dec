/*
 * Turns copied text into downloads while the catching of copied links or video links is on. The
 * monitor's callback reads the clipboard, drops what the add window shows as its own address, and
 * gives the trimmed text to takeText, which takes it as a single link or else leaves it in the
 * main window's PendingDroppedText. These steps share OwnClipboardText: text equal to it is
 * ignored, so a link is noted there before it is handed over.
 */
#include "mainwindow/ClipboardIntake.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include "dialogs/FileInfoF.h"
#include "foundation/ExtFunc.h"
#include "foundation/LinkCatching.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/MainF.h"
#include "platform/gui/ClipboardMonitor.h"

namespace {

bool holdsText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// Empty too when the clipboard's owner did not deliver the text it offers.
QString clipboardText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText() ? data->text() : QString();
}

} // namespace

TClipboardIntake::TClipboardIntake(TMainForm &form) : QObject(&form), form(form)
{
    ClipboardMonitor = new TClipboardMonitor(this);
    // The callback is in place before the watch can be switched on. Without options only the video
    // switch can turn it on.
    ClipboardMonitor->OnChange = [this] { ClipboardChanged(); };
    UpdateClipboardMonitor(form.ProgrammOptions && form.ProgrammOptions->URLClipboardMonitoring);
}

void TClipboardIntake::UpdateClipboardMonitor(bool enable)
{
    ClipboardMonitor->SetEnabled(enable || form.IsCatchClipboardVideoOn());
}

void TClipboardIntake::ClipboardChanged()
{
    guardedStep("Clipboard", "change", [this] {
        if (!catching() || !holdsText())
            return;
        const QString text = clipboardText();
        if (addWindowShows(text))
            return;
        // Blank text gets one more read after RereadMs, while a clipboard that offers no text at
        // all has already ended at the first check.
        if (!text.trimmed().isEmpty()) {
            takeText(text.trimmed());
            return;
        }
        // The owner may deliver a moment later; the window must not block meanwhile.
        QTimer::singleShot(RereadMs, this, [this] {
            guardedStep("Clipboard", "second read", [this] { takeText(clipboardText().trimmed()); });
        });
    });
}

bool TClipboardIntake::catching() const
{
    return form.ProgrammOptions && (form.ProgrammOptions->URLClipboardMonitoring || form.IsCatchClipboardVideoOn());
}

// The add window itself puts its address on the clipboard.
bool TClipboardIntake::addWindowShows(const QString &text) const
{
    const TFileInfoForm *window = form.AddWindows().StartUpWindow;
    return window && window->isVisible() && window->URLComboBox->currentText() == text;
}

void TClipboardIntake::takeText(QString text)
{
    if (text.isEmpty() || text == form.OwnClipboardText)
        return;
    QString options;
    StripDownloadSuffix(text, options, true);
    // Only a single line is unquoted; a text with line breaks goes on as it is.
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        text = UnquoteText(text);
    if (takeSingleLink(text))
        return;
    // This replaces a pending text that has not been taken yet.
    form.PendingDroppedText = u'3' + text;
    if (TURL(text).Valid)
        form.OwnClipboardText = text;
}

// True when the text is a link of the kinds caught, handed over or not.
bool TClipboardIntake::takeSingleLink(const QString &text)
{
    const TURL url(text);
    const QString lower = text.toLower();
    const TProgrammOptions &options = *form.ProgrammOptions;
    QString target;
    // The download rules come first, so a video address that they catch is handed over as a plain
    // download.
    const bool download = options.URLClipboardMonitoring && (url.Valid || url.IsTorrentFile) &&
                          ShouldCatchURL(text, options.DownloadExtensions, false, target);
    const bool video = !download && form.IsCatchClipboardVideoOn() && url.Valid &&
                       (lower.contains(VideoHost.Domain + QStringLiteral("/watch")) ||
                        lower.contains(VideoHost.ShortLinkDomain));
    if (!download && !video)
        return false;
    // A host and path copied from running text would otherwise read as a link.
    if (!lower.contains(url.Protocol) && !url.IsTorrentFile)
        return true;
    // Where ShouldCatchURL names another address in target, that one is both remembered and handed
    // over instead of the copied text.
    const QString link = target.isEmpty() ? text : target;
    form.OwnClipboardText = link;
    if (!form.PassLinkToOpenQuestion(link))
        form.HandOverOwnURL(link, QString());
    return true;
}

void TMainForm::UpdateClipboardMonitor(bool enable)
{
    // Calls that come before the watch exists are dropped; its constructor reads the option
    // itself.
    if (ClipboardIntake)
        ClipboardIntake->UpdateClipboardMonitor(enable);
}
