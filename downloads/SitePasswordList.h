#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>

#include "transfer/SiteRules.h"

class TLanguage;
class TSitePasswordList;

// One site rule: a login, a save folder, limits, a category and a proxy for every URL of a site.
class TSitePassword
{
public:
    TSitePasswordList *Owner = nullptr;
    qint32 ID = 0;
    qint32 ListIndex = 0;
    // a host, optionally with a leading "www." or "*", optionally followed by a path; or an origin
    // ("scheme://host:port"), as the login window keeps one
    QString Site;
    QString User;
    QString Password;
    QString SaveTo;
    qint32 MaxSections = 0;  // 0: no limit
    qint32 MaxDownloads = 0; // 0: unlimited
    qint32 NodeID = 1;
    qint32 ProxyID = 0; // 0 the default proxy rules, -1 no proxy, above 0 an entry of the proxy list
};

// How the rules file read.
enum class TSiteRulesFileStatus
{
    Ok,
    Missing,
    // The file does not unscramble to text: it is left as it is, and the first save moves it aside.
    Unrecognised,
};

// The per-site rules, stored scrambled in "<number>.SPL" (the number also seeds the scrambler).
class TSitePasswordList final : public ISiteRules
{
public:
    explicit TSitePasswordList(const QString &FileName);

    void LoadFromFile();
    // False when the file could not be written.
    bool SaveToFile();
    // A rule for Site, or a new login for the rule that has exactly this Site. False with an empty site.
    bool AddSite(const QString &Site, const QString &User, const QString &Password, const QString &SaveTo,
                 qint32 MaxSections, qint32 MaxDownloads, qint32 NodeID, qint32 ProxyID);
    // False with an empty site or one that another rule has.
    bool UpdateSite(TSitePassword *Entry, const QString &Site, const QString &User, const QString &Password,
                    const QString &SaveTo, qint32 MaxSections, qint32 MaxDownloads, qint32 NodeID,
                    qint32 ProxyID);
    TSitePassword *GetItem(qsizetype Index) const;
    qsizetype GetCount() const { return Items.size(); }
    void DeleteItem(qsizetype Index);
    // The rule whose site covers URL's host (or a host under it), its port when the site names one and
    // its path when it has one; a site written with a scheme covers that one origin alone. The longest
    // such site wins. Null when none does.
    TSitePassword *FindForURL(const QString &URL) const;
    std::optional<TSiteLogin> LoginForURL(const QString &url) const override;
    qint32 ProxyIDForURL(const QString &url) const override;
    // Sorts by list-view column Column; the same column again reverses the order.
    void SortByColumn(qint32 Column);

    std::vector<std::unique_ptr<TSitePassword>> Items;
    qint32 NextID = 0;
    quint32 Seed = 0;
    QString FileName;
    qint32 SortKey = 0; // list-view column + 1, negative for descending
    TSiteRulesFileStatus LoadStatus = TSiteRulesFileStatus::Missing;
    // The main window's language texts for the messages about empty or duplicate sites.
    const TLanguage *Language = nullptr;

private:
    void reportSiteProblem(int captionId, int textId, const QString &site) const;
    void fill(TSitePassword &entry, const QString &Site, const QString &User, const QString &Password,
              const QString &SaveTo, qint32 MaxSections, qint32 MaxDownloads, qint32 NodeID,
              qint32 ProxyID) const;
    QString buildText();
    void writeIgnoredSitesSetting() const;
};

// The scrambler seed of a rules file, from the number that names it.
quint32 SiteRulesSeed(const QString &FileName);
