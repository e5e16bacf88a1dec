/*
 * Takes in what is dropped on the basket and hands it on. The link target reports through
 * LinkDropped, while TBasketDropFilter claims local files and site explorer rows and lets other
 * drags pass on to the link target. A link or a single file ends in openAddWindow unless the open
 * question or the mirror options take it first. Other dropped content and lists of several files
 * are left with the host as pending text.
 */
#include "integration/DragForm.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/Regk4z.h"
#include "foundation/URL.h"
#include "integration/LinkDropTarget.h"
#include "widgets/ExplorerRows.h"
#include "widgets/HandOverValues.h"
#include "widgets/IMainForm.h"
#include "widgets/UrlOptionTags.h"

namespace {

// The pending text is parsed on the GUI thread.
constexpr qsizetype MaxDroppedText = 16 * 1024 * 1024;
const char *const DragFormDropsPhase = "Drop basket";

// Addresses that are not local files are skipped without notice and the order is kept, so two
// files and a web address give two paths. An empty result means the drag holds no local file.
QStringList localFiles(const QMimeData &data)
{
    QStringList paths;
    for (const QUrl &url : data.urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

} // namespace

// The drags the link target leaves alone: files from a file manager and rows of the site explorer's file
// list. Installed after the link target, it sees every drag first.
class TBasketDropFilter final : public QObject
{
public:
    // The basket is both the parent and the watched object, so the filter is deleted with it and
    // makeDropTargets needs to keep no pointer.
    explicit TBasketDropFilter(TLinkDragDropForm &basket) : QObject(&basket), basket(basket)
    {
        basket.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &basket)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (kindOf(*drag) == None)
                return false;
            // Copy is forced because a file manager may remove its originals after a move.
            // accept() keeps this action, where acceptProposedAction() would bring the proposed
            // one back.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            // The drop is classified afresh from its own data; nothing is remembered from the
            // enter and move events.
            const Kind kind = kindOf(*drop);
            if (kind == None)
                return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            if (kind == Files)
                basket.FilesDropped(localFiles(*drop->mimeData()));
            else
                basket.PaintBoxDragDrop();
            return true;
        }
        default:
            return false;
        }
    }

private:
    enum Kind
    {
        None,
        Files,
        ExplorerRows
    };

    // Explorer rows are tested first, so a drag that also carries addresses still counts as rows.
    // None leaves the event to the link target.
    Kind kindOf(const QDropEvent &event) const
    {
        const QMimeData *data = event.mimeData();
        if (!data)
            return None;
        if (basket.PaintBoxDragOver(ExplorerRowsList(*data)))
            return ExplorerRows;
        // Link text wins over files: a drag with both is not claimed here.
        if (DraggedLinkText(*data).isEmpty() && !localFiles(*data).isEmpty())
            return Files;
        return None;
    }

    TLinkDragDropForm &basket;
};

void TLinkDragDropForm::makeDropTargets()
{
    DropTarget = TLinkDropTarget::Create(
        this, [this](const TDragDropInfo &info) { LinkDropped(info); }, true);
    new TBasketDropFilter(*this);
}

// Links are handled at once, while every other kind is only stored with the host as pending text.
void TLinkDragDropForm::LinkDropped(const TDragDropInfo &info)
{
    if (info.Kind == TDragDropInfo::LinkKind) {
        linkDropped(info);
        if (!info.NotTaken.isEmpty())
            mainWindow.ShowMessageBox(NotTakenLinksNotice(info.NotTaken, form.MainText(13053), form.MainText(14572)));
        return;
    }
    // Exactly 16 * 1024 * 1024 characters still pass. A refused text leaves the earlier pending
    // text and the setting below untouched.
    if (info.URL.size() > MaxDroppedText) {
        qInfo("%s: a dropped text of more than 16 MiB was refused", DragFormDropsPhase);
        return;
    }
    // The kind's number is put straight before the text with no separator, so a kind of 2 with
    // "abc" would be stored as "2abc".
    host.SetPendingDroppedText(QString::number(info.Kind) + info.URL);
    if (info.Kind == TDragDropInfo::HTMLKind)
        host.SetPendingPlainText(info.Description);
    form.SettingsStore().WriteSetting(QStringLiteral("UseAutoGetDescriptionFromIE"), QStringLiteral("0"));
}

// A link the page marked as a download brings its option tags; those a page may not give are left out.
void TLinkDragDropForm::linkDropped(const TDragDropInfo &info)
{
    QString url = info.URL;
    QString tags;
    // Only a link without the suffix is offered to the open question; the add window follows when
    // that returns false.
    if (!StripDownloadSuffix(url, tags, true)) {
        if (!form.PassLinkToOpenQuestion(url))
            openAddWindow(url, QString(), info.Description);
        return;
    }
    tags = PageLinkTags(tags, false, DragFormDropsPhase);
    // With no tags left after filtering, the mirror step is skipped and the link opens in the add
    // window like a plain one.
    if (!tags.isEmpty() && form.AddMirrorsFromOptions(url, tags))
        return;
    openAddWindow(url, tags, info.Description);
}

// The tags go with the window in the hand-over holder; a window that did not open leaves none behind.
void TLinkDragDropForm::openAddWindow(const QString &url, const QString &tags, const QString &comment)
{
    const QString optionsName = QStringLiteral("AddingURLOptions");
    form.HandOverValues().SetValue(optionsName, tags);
    host.OpenAddWindow(url, comment);
    form.HandOverValues().Take(optionsName);
}

void TLinkDragDropForm::FilesDropped(const QStringList &paths)
{
    if (paths.size() > 1) {
        QString list;
        // Each path ends with a line break, the last one too.
        for (const QString &path : paths)
            list += path + QStringLiteral("\r\n");
        host.SetPendingDroppedText(list);
        return;
    }
    if (paths.isEmpty())
        return;
    const QString path = paths.first().trimmed();
    // The open question comes before the address check, so a path it takes never causes the
    // warning below.
    if (form.PassLinkToOpenQuestion(path))
        return;
    // The add window could only call it an invalid address.
    if (!TURL(path).Valid) {
        mainWindow.ShowMessageBox({.Icon = MessageBoxWarning,
                                   .Caption = form.MainText(13053),
                                   .Text = FormatTemplate(form.MainText(14573), path),
                                   .CountdownSeconds = 30});
        return;
    }
    openAddWindow(path, QString(), QString());
}

bool TLinkDragDropForm::PaintBoxDragOver(const QObject *source) const
{
    // The cast gives null for a null source or one that is not a widget, so the host is asked with
    // null too.
    return host.IsSiteExplorerList(qobject_cast<const QWidget *>(source));
}

// No rows are passed along: the host finds them itself. The filter calls this only after kindOf
// has recognised the drag as explorer rows.
void TLinkDragDropForm::PaintBoxDragDrop()
{
    host.AddSiteExplorerUrls();
}
