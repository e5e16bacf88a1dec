#pragma once

#include "integration/WidgetDropTarget.h"

#include <QString>
#include <QStringList>

#include <functional>

// One drop handed to the owner: a link, a plain text or an HTML fragment.
struct TDragDropInfo
{
    static constexpr int LinkKind = -1;
    static constexpr int TextKind = 1;
    static constexpr int HTMLKind = 2;

    QString URL;
    // A link's title, or an HTML drop's plain text.
    QString Description;
    int Kind = LinkKind;
    // The drag's further addresses, which a link drop does not take.
    QStringList NotTaken;
};

struct TMessageBox;

// Accepts links dragged from browsers and other programs, and on request page text and HTML.
class TLinkDropTarget : public TWidgetDropTarget
{
public:
    using TDropCallback = std::function<void(const TDragDropInfo &)>;
    // May change the proposed effect; the position lets the owner hit-test what is under the mouse.
    using TDragOverCallback = std::function<void(Qt::DropAction &effect, const QPoint &position)>;

    static TLinkDropTarget *Create(QWidget *widget, TDropCallback onDrop, bool acceptText,
                                   TDragOverCallback onDragOver = {});

    bool LinkOffered = false;
    bool TextOffered = false;
    bool AcceptText = false;

protected:
    Qt::DropAction DragEnter(const QMimeData &data) override;
    Qt::DropAction DragOver(const QPoint &position) override;
    void DragLeave() override;
    Qt::DropAction Drop(const QMimeData &data) override;

private:
    TLinkDropTarget(QWidget *widget, TDropCallback onDrop, bool acceptText, TDragOverCallback onDragOver);

    TDropCallback OnDrop;
    TDragOverCallback OnDragOver;
};

// The link a drag carries ("text/x-moz-url", "_NETSCAPE_URL", then the first "text/uri-list" entry
// that is no local file), as "address\ntitle"; empty when it carries none.
QString DraggedLinkText(const QMimeData &data);
// The drop of a link text: the address, and the title when it is one.
TDragDropInfo LinkDropInfo(const QString &linkText);
// The drop of the link a drag carries, with the addresses of its "text/uri-list" that it does not take.
TDragDropInfo DraggedLinkDrop(const QMimeData &data);
// The notice naming the addresses a link drop did not take; textTemplate takes their count and them.
TMessageBox NotTakenLinksNotice(const QStringList &notTaken, const QString &caption, const QString &textTemplate);
// Dropped page text as the address it stands for: percent-decoded as UTF-8 when it holds a character
// above U+007F or "%D", then trimmed.
QString DroppedTextAsURL(const QString &text);
