/*
 * Fills the category, save-folder and proxy boxes of the setting windows and translates between
 * proxy entries and proxy ids. A category entry carries its node's id as item data, whereas a
 * proxy entry is known by position alone: two fixed entries, then the listed proxies. The proxy
 * list is fetched from the main window on each call, so an entry number holds only while that list
 * stays the same.
 */
#include "dialogs/SettingBoxes.h"

#include <QComboBox>
#include <QStyledItemDelegate>
#include <functional>

#include "widgets/DialogRules.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Language.h"
#include "foundation/ProxyList.h"
#include "widgets/CategoryTreeModel.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int defaultProxyEntry = 0;
constexpr int noProxyEntry = 1;
constexpr int firstListedProxyEntry = 2;
constexpr qint32 noProxyID = -1;
constexpr int folderHistorySize = 20;
const QString settingBoxesFolderHistory = QStringLiteral("SaveToComboBox");

class IndentDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Moves the entry's left edge by its depth: depth 4 with characters 7 pixels wide on
        // average starts it 28 pixels further right. An entry without the role counts as 0.
        option->rect.adjust(index.data(CategoryIndentRole).toInt() * option->fontMetrics.averageCharWidth(), 0, 0, 0);
    }
};

const TProxyList *proxies()
{
    return AppContext().MainWindow ? AppContext().MainWindow->ProxyServers() : nullptr;
}

} // namespace

void MakeCategoryBox(QComboBox *box)
{
    box->setItemDelegate(new IndentDelegate(box));
}

void FillCategoryBox(QComboBox *box, const TMyNodeList &categories, bool defaultCaption,
                     const QList<QPixmap> &images)
{
    box->clear();
    const auto add = [box, &images](const TMyNode &node, const QString &name, int indent) {
        const int image = CategoryNodeImage(node, int(images.size()));
        box->addItem(image < images.size() ? QIcon(images[image]) : QIcon(), name, node.ID);
        box->setItemData(box->count() - 1, indent, CategoryIndentRole);
    };
    if (const TMyNode *defaultCategory = categories.FindNode(TReservedNodeID::DefaultCategory))
        add(*defaultCategory, defaultCaption ? defaultCategory->Name : QString(), 0);
    // A std::function, because the lambda calls itself. A skipped node is left out with its whole
    // subtree. Depth grows by 2 a level: a child of the root gets 0, a grandchild 2.
    const std::function<void(qint32, int)> addChildren = [&](qint32 parentID, int indent) {
        for (const TMyNode *child = categories.NextChild(parentID, -1); child;
             child = categories.NextChild(parentID, child->ID)) {
            if (child->ID == TReservedNodeID::DefaultCategory || child->ID == TReservedNodeID::StatusRoot ||
                child->ID == TReservedNodeID::Trash)
                continue;
            add(*child, child->Name, indent);
            addChildren(child->ID, indent + 2);
        }
    };
    addChildren(TReservedNodeID::CategoriesRoot, 0);
}

void FillFolderHistoryBox(QComboBox *box, const QString &text)
{
    QStringList folders;
    LoadHistoryFile(AppContext().TempDir, settingBoxesFolderHistory, folders, false);
    box->clear();
    box->addItems(folders);
    // The box selects its first entry when it is filled; undoing that also empties the edit, so
    // the text is set last.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void AddToFolderHistory(const QString &folder)
{
    AddToHistoryFile(AppContext().TempDir, settingBoxesFolderHistory, folder, folderHistorySize);
}

void FillProxyBox(QComboBox *box, IMainForm &mainForm)
{
    QStringList listed;
    if (const TProxyList *list = proxies())
        list->FillDisplayList(listed);
    box->clear();
    box->addItems(QStringList{mainForm.LanguageText(TLanguageSection::OtherForms, 30362),
                              mainForm.LanguageText(TLanguageSection::OtherForms, 30363)} +
                  listed);
}

int ProxyEntryOfID(qint32 proxyID)
{
    if (proxyID == noProxyID)
        return noProxyEntry;
    const TProxyList *list = proxies();
    // List index 3 becomes entry 5, behind the two fixed entries. An id that is not in the list
    // falls through to the program's settings.
    if (proxyID > 0 && list && list->IndexOfID(proxyID) >= 0)
        return int(list->IndexOfID(proxyID)) + firstListedProxyEntry;
    return defaultProxyEntry;
}

qint32 ProxyIDOfEntry(int entry)
{
    if (entry == noProxyEntry)
        return noProxyID;
    const TProxyList *list = proxies();
    // The reverse step: entry 5 asks for list index 3. An entry of -1, no selection, gives 0 like
    // the first entry.
    return entry >= firstListedProxyEntry && list ? list->GetIDAt(entry - firstListedProxyEntry) : 0;
}

void ShowProxyEntryLook(QComboBox *box)
{
    SetInForceLook(box, box->currentIndex() != defaultProxyEntry);
}
