#pragma once

#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

// One entry of the site explorer's favourites: a folder grouping others, or a favourite place.
struct TMyFavorite
{
    qint32 ID = 0;
    qint32 ParentID = 0; // 0: the top level
    quint8 FavoriteType = 0;
    QString Name;
    QString URL;
    QString User;
    QString Password;
    bool Expanded = false; // in the organiser's tree; not stored
};

enum TMyFavoriteType : quint8
{
    FavoriteFolder = 0,
    FavoritePlace = 1
};

// The favourites as a flat list pointing to parents by ID; the list's order is the order of siblings.
class TMyFavoriteList
{
public:
    // An empty list, then the file's entries.
    explicit TMyFavoriteList(const QString &fileName);

    // id -1 takes a new ID: NextID, or the next one after it that no entry holds.
    TMyFavorite *Add(qint32 id, qint32 parentID, quint8 favoriteType, const QString &name, const QString &url,
                     const QString &user, const QString &password);
    // Removes the entry with its whole subtree; false when there is none.
    bool Delete(qint32 id);
    TMyFavorite *FindByID(qint32 id) const;
    int IndexOfID(qint32 id) const;
    // A child of parentID named name in any letter case, except is not looked at.
    TMyFavorite *FindSibling(const QString &name, qint32 parentID, const TMyFavorite *except) const;
    // Whether the entry may go into the folder targetID (0 or no such entry: the top level).
    bool CanMove(qint32 id, qint32 targetID) const;
    bool MoveTo(qint32 id, qint32 targetID);
    // Puts the entry right before or after refID.
    bool Reorder(qint32 id, qint32 refID, bool before);
    bool MoveUp(qint32 id, bool testOnly);
    bool MoveDown(qint32 id, bool testOnly);
    // False, and the file as it was, for an empty list, an entry that may not be stored or a failed write.
    bool SaveToFile(const QString &fileName = {}) const;
    // A missing file changes nothing.
    void LoadFromFile(const QString &fileName = {});

    std::vector<std::unique_ptr<TMyFavorite>> Items;
    qint32 NextID = 1;
    QString FileName;

private:
    TMyFavorite *append(TMyFavorite entry);
    QSet<qint32> heldIDs() const;
    qint32 newID(const QSet<qint32> &held);
    QMultiHash<qint32, TMyFavorite *> childrenByParent() const;
    void renumberRepeatedIDs();
    void limitNesting();
    bool isAncestor(qint32 id, const TMyFavorite *of) const;
    bool moveBeside(qint32 id, int step, bool testOnly);
};
