#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <qnamespace.h>
#include <QtGlobal>

class IMainForm;
class QComboBox;
class TMyNodeList;

// The category and proxy boxes that the add window and the site-rule window share.

// The item role holding a category entry's depth, in characters.
constexpr int CategoryIndentRole = Qt::UserRole + 1;

// The box's entries show their depth in the category tree; installs the drawing that indents them.
void MakeCategoryBox(QComboBox *box);
// The category tree below the categories root, depth first, each entry holding its category's id; the
// default category first, with its name or (defaultCaption false) without caption; the status nodes and the
// trash are left out. Each entry shows the picture its category has among images in the category tree.
void FillCategoryBox(QComboBox *box, const TMyNodeList &categories, bool defaultCaption,
                     const QList<QPixmap> &images = {});

// The folder box's list from the input history of save folders, text in its edit and no entry selected.
void FillFolderHistoryBox(QComboBox *box, const QString &text);
// Puts folder on top of the input history of save folders.
void AddToFolderHistory(const QString &folder);

// The proxy entries: the program's proxy settings, no proxy, then each proxy of the list.
void FillProxyBox(QComboBox *box, IMainForm &mainForm);
// The entry of a proxy id: no proxy (-1) its entry, a listed proxy its own, anything else the program's
// settings.
int ProxyEntryOfID(qint32 proxyID);
// The proxy id an entry stands for: -1 no proxy, a listed proxy's id, else 0 for the program's settings.
qint32 ProxyIDOfEntry(int entry);
// The box in the button-face colour while it leaves the proxy to the program's settings.
void ShowProxyEntryLook(QComboBox *box);
