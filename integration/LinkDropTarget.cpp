#include "integration/LinkDropTarget.h"

#include <QMimeData>
#include <QUrl>

#include "foundation/Language.h"
#include "foundation/URL.h"
#include "services/MainWindowServices.h"

namespace {

const QString MozURLFormat = QStringLiteral("text/x-moz-url");
const QString NetscapeURLFormat = QStringLiteral("_NETSCAPE_URL");

// Browsers write "text/x-moz-url" as UTF-16 in the machine's order; some write UTF-8.
QString mozURLText(const QByteArray &bytes)
{
    if (bytes.size() % 2 == 0 && bytes.contains('\0'))
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    return QString::fromUtf8(bytes);
}

QString withoutTrailingNuls(QString text)
{
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

QStringList remoteURLs(const QMimeData &data)
{
    QStringList urls;
    for (const QUrl &url : data.urls()) {
        if (!url.isLocalFile() && !url.isEmpty() && !urls.contains(url.toString()))
            urls.append(url.toString());
    }
    return urls;
}

bool isPlainLinkTitle(const QString &title)
{
    for (const char *marker : {"http://", "ftp://", ".gif", ".jpg", ".jpeg"}) {
        if (title.contains(QLatin1String(marker)))
            return false;
    }
    return true;
}

} // namespace

QString DraggedLinkText(const QMimeData &data)
{
    if (data.hasFormat(MozURLFormat))
        return withoutTrailingNuls(mozURLText(data.data(MozURLFormat)));
    if (data.hasFormat(NetscapeURLFormat))
        return withoutTrailingNuls(QString::fromUtf8(data.data(NetscapeURLFormat)));
    return remoteURLs(data).value(0);
}

TDragDropInfo LinkDropInfo(const QString &linkText)
{
    TDragDropInfo info;
    const qsizetype lineFeed = linkText.indexOf(u'\n');
    if (lineFeed < 0) {
        info.URL = linkText.trimmed();
        return info;
    }
    info.URL = linkText.left(lineFeed).trimmed();
    QString title = linkText.mid(lineFeed + 1);
    if (isPlainLinkTitle(title)) {
        title.remove(u'\r');
        title.remove(u'\n');
        info.Description = title.trimmed();
    }
    return info;
}

TDragDropInfo DraggedLinkDrop(const QMimeData &data)
{
    TDragDropInfo info = LinkDropInfo(DraggedLinkText(data));
    info.NotTaken = remoteURLs(data);
    // The same link as the list spells it.
    info.NotTaken.removeAll(info.URL);
    info.NotTaken.removeAll(QUrl(info.URL).toString());
    return info;
}

TMessageBox NotTakenLinksNotice(const QStringList &notTaken, const QString &caption, const QString &textTemplate)
{
    return TMessageBox{.Icon = MessageBoxWarning,
                       .Caption = caption,
                       .Text = FormatTemplate(textTemplate, QString::number(notTaken.size()),
                                              notTaken.join(QStringLiteral("\r\n"))),
                       .CountdownSeconds = 30};
}

QString DroppedTextAsURL(const QString &text)
{
    const bool nonASCII = HasNonASCIIChar(text);
    if (!nonASCII && !text.contains(QLatin1String("%D")))
        return text.trimmed();
    return URLDecodeUTF8Escapes(text).trimmed();
}

TLinkDropTarget *TLinkDropTarget::Create(QWidget *widget, TDropCallback onDrop, bool acceptText,
                                         TDragOverCallback onDragOver)
{
    return new TLinkDropTarget(widget, std::move(onDrop), acceptText, std::move(onDragOver));
}

TLinkDropTarget::TLinkDropTarget(QWidget *widget, TDropCallback onDrop, bool acceptText,
                                 TDragOverCallback onDragOver)
    : TWidgetDropTarget(widget), AcceptText(acceptText), OnDrop(std::move(onDrop)),
      OnDragOver(std::move(onDragOver))
{
}

Qt::DropAction TLinkDropTarget::DragEnter(const QMimeData &data)
{
    LinkOffered = !DraggedLinkText(data).isEmpty();
    if (LinkOffered)
        return Qt::LinkAction;
    TextOffered = OffersPlainText(data) || data.hasHtml();
    return TextOffered ? Qt::CopyAction : Qt::IgnoreAction;
}

Qt::DropAction TLinkDropTarget::DragOver(const QPoint &position)
{
    Qt::DropAction effect = Qt::IgnoreAction;
    if (LinkOffered)
        effect = Qt::LinkAction;
    else if (AcceptText && TextOffered)
        effect = Qt::CopyAction;
    if (OnDragOver)
        OnDragOver(effect, position);
    return effect;
}

void TLinkDropTarget::DragLeave()
{
    LinkOffered = false;
}

Qt::DropAction TLinkDropTarget::Drop(const QMimeData &data)
{
    if (LinkOffered) {
        const TDragDropInfo info = DraggedLinkDrop(data);
        if (!info.URL.isEmpty() && OnDrop)
            OnDrop(info);
    } else if (AcceptText && TextOffered) {
        TDragDropInfo info;
        if (data.hasHtml()) {
            info.Kind = TDragDropInfo::HTMLKind;
            info.URL = DroppedTextAsURL(data.html());
            info.Description = data.text();
        } else {
            info.Kind = TDragDropInfo::TextKind;
            info.URL = DroppedTextAsURL(data.text());
        }
        if (!info.URL.isEmpty() && OnDrop)
            OnDrop(info);
    }
    return Qt::CopyAction;
}
