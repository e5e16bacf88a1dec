/*
 * Keeps per-site download rules (login, folder, limits, proxy) in a scrambled file and finds the
 * rule that fits an address. Loading reads the text with a seed derived from the file name and
 * scans it for rules; saving builds that text anew and refreshes a setting that depends on the
 * rules. A lookup reduces each site to a scope of scheme, host, port and path, and the longest
 * fitting site wins. Adding, updating, deleting and sorting all end in a save, and the status left
 * by loading decides whether the old file is set aside first.
 */
#include "downloads/SitePasswordList.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFileInfo>

#include "foundation/ALFAVPwd.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/Numbers.h"
#include "foundation/PortNumber.h"
#include "foundation/Regk4z.h"
#include "foundation/StoredFiles.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "services/DialogServices.h"
#include "services/MainWindowServices.h"
#include "transfer/puny.h"

namespace {

const QString sitePasswordListCrlf = QStringLiteral("\r\n");
const QString listCloseTag = QStringLiteral("</SitePasswordList>");
// The closing angle bracket matters: without it the search for rules would also hit the opening
// tag of the list.
const QString ruleOpenTag = QStringLiteral("<SitePassword>");
const QString ruleCloseTag = QStringLiteral("</SitePassword>");
// Marks a rule whose texts are XML-escaped; rules without it hold their texts verbatim.
const QString sitePasswordListEscapedMarkerTag = QStringLiteral("Escaped");
const QString ruleIndent = QStringLiteral("         ");
// Taken when a list without a name is saved; the digits also determine its seed.
const QString defaultFileName = QStringLiteral("12345.SPL");
// File hosts whose links give no file without a form; a rule with a login for one lifts that.
const QStringList formOnlyFileHosts{QStringLiteral("rapidgator.net"), QStringLiteral("nitroflare.com")};

// Seed for file names that are not a plain number. This value and the two constants below decide
// how files are read, so a change would make files already written unreadable.
constexpr quint32 defaultSeed = 0x5A17C3E9u;
constexpr qint64 seedModulus = 2147483647;
constexpr qint64 seedMultiplier = 48271;

// Inserts the value as it stands; escaping is up to the caller.
QString element(const QString &tag, const QString &value)
{
    return ruleIndent + u'<' + tag + u'>' + value + QStringLiteral("</") + tag + u'>';
}

// Looks at the four free texts only, since the other values are numbers. One hit is enough to have
// all four escaped, because the marker holds for the whole rule.
bool needsEscaping(const TSitePassword &rule)
{
    for (const QString *text : {&rule.Site, &rule.User, &rule.Password, &rule.SaveTo})
        if (text->contains(u'<') || text->contains(u'&'))
            return true;
    return false;
}

// Values left out here come back as the reader's defaults: an absent ProxyID is read as 0, so just
// positive ids and -1 are written. The marker must go in exactly when the texts were escaped, or
// reading would unescape too much or too little.
QString ruleText(const TSitePassword &rule)
{
    const bool escaped = needsEscaping(rule);
    const auto text = [escaped](const QString &value) { return escaped ? XMLEscape(value) : value; };
    QStringList lines{QStringLiteral(" <SitePassword>"),
                      element(QStringLiteral("ID"), QString::number(rule.ID)),
                      element(QStringLiteral("Site"), text(rule.Site))};
    if (!rule.User.isEmpty())
        lines.append(element(QStringLiteral("User"), text(rule.User)));
    if (!rule.Password.isEmpty())
        lines.append(element(QStringLiteral("Password"), text(rule.Password)));
    if (!rule.SaveTo.isEmpty())
        lines.append(element(QStringLiteral("SaveTo"), text(rule.SaveTo)));
    if (rule.MaxSections > 0)
        lines.append(element(QStringLiteral("MaxSections"), QString::number(rule.MaxSections)));
    if (rule.MaxDownloads > 0)
        lines.append(element(QStringLiteral("MaxDownloads"), QString::number(rule.MaxDownloads)));
    if (rule.NodeID > 1)
        lines.append(element(QStringLiteral("NodeID"), QString::number(rule.NodeID)));
    if (rule.ProxyID > 0 || rule.ProxyID == -1)
        lines.append(element(QStringLiteral("ProxyID"), QString::number(rule.ProxyID)));
    if (escaped)
        lines.append(element(sitePasswordListEscapedMarkerTag, QStringLiteral("1")));
    lines.append(QStringLiteral(" </SitePassword>"));
    return lines.join(sitePasswordListCrlf);
}

// A rule read from its text; nothing when its ID or a present number is malformed.
std::optional<TSitePassword> ruleFromText(const QString &text)
{
    const bool escaped = GetTagValue(text, sitePasswordListEscapedMarkerTag) == u"1";
    const auto value = [&](const char *tag) {
        const QString raw = GetTagValue(text, QLatin1String(tag));
        return escaped ? XMLUnescape(raw) : raw;
    };
    // An absent number is fine and leaves the field at its initial value; a present one that does
    // not parse makes the whole rule invalid.
    const auto optionalNumber = [&](const char *tag, qint32 &field) {
        const QString raw = GetTagValue(text, QLatin1String(tag));
        if (raw.isEmpty())
            return true;
        const auto number = parseInt32Strict(raw.trimmed());
        if (number)
            field = *number;
        return number.has_value();
    };
    TSitePassword rule;
    const auto id = parseInt32Strict(GetTagValue(text, QStringLiteral("ID")).trimmed());
    if (!id)
        return std::nullopt;
    rule.ID = *id;
    rule.Site = value("Site");
    rule.User = value("User");
    rule.Password = value("Password");
    rule.SaveTo = value("SaveTo");
    // Works on the path in place, so it has to come after the text was unescaped.
    RebasePortablePath(rule.SaveTo);
    if (!optionalNumber("MaxSections", rule.MaxSections) ||
        !optionalNumber("MaxDownloads", rule.MaxDownloads) || !optionalNumber("NodeID", rule.NodeID))
        return std::nullopt;
    // More lenient than the other numbers: a malformed proxy id becomes 0 and the rule is kept.
    rule.ProxyID = parseInt32Strict(GetTagValue(text, QStringLiteral("ProxyID")).trimmed()).value_or(0);
    return rule;
}

// The site as it is looked for in URLs: without a leading "www." and "*" and a trailing "/".
QString preparedSite(const QString &site)
{
    QString prepared = site;
    if (prepared.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        prepared.remove(0, 4);
    if (prepared.startsWith(u'*'))
        prepared.remove(0, 1);
    if (prepared.endsWith(u'/'))
        prepared.chop(1);
    return prepared;
}

// What a rule's site covers: a host and every host under it ("*." only the hosts under it), on one port
// when the site names one, below a path when it has one. A site that starts with a scheme names one origin
// (as the login window keeps it): that scheme, that host alone and its port, the scheme's default when none
// is written.
struct TSiteScope
{
    QString Scheme; // lower case; "" for any scheme, and the hosts under Host too
    QString Host;   // lower case, ASCII form
    bool SubdomainsOnly = false;
    qint32 Port = 0; // 0: any; -1: a port text that names no port, so nothing matches
    QString Path;    // lower case, "" for the whole host
};

// Brings rule and address to the same form, so that an international name matches its ASCII
// spelling and case plays no part.
QString comparableHost(const QString &host)
{
    return HostToPunycode(host).toLower();
}

TSiteScope originScope(const QString &prepared)
{
    const TURL origin(prepared);
    TSiteScope scope;
    scope.Scheme = origin.Protocol;
    scope.Host = comparableHost(origin.Host);
    // A port text that names no port must not stand for the scheme's default one.
    scope.Port = origin.Valid ? origin.Port : -1;
    // A lone slash is what an address without a path has, so it must not narrow the scope to a
    // path.
    scope.Path = origin.Document == u"/" ? QString() : origin.Document.toLower();
    return scope;
}

TSiteScope siteScope(const QString &prepared)
{
    if (prepared.contains(QStringLiteral("://")))
        return originScope(prepared);
    TSiteScope scope;
    // The colons inside a bracketed IPv6 address are not port separators, so the searches start
    // after the bracket. For [::1]:8080/a the bracket is at 4, the colon found is at 5 and the
    // slash at 10, giving host [::1], port 8080 and path /a. Without a bracket, -1 + 1 starts the
    // search at 0.
    const qsizetype bracket = prepared.startsWith(u'[') ? prepared.indexOf(u']') : -1;
    const qsizetype slash = prepared.indexOf(u'/', bracket + 1);
    QString hostPort = slash < 0 ? prepared : prepared.left(slash);
    scope.Path = slash < 0 ? QString() : prepared.mid(slash).toLower();
    const qsizetype colon = hostPort.indexOf(u':', bracket + 1);
    if (colon >= 0) {
        const std::optional<quint16> port = parsePortNumber(hostPort.mid(colon + 1));
        scope.Port = port ? *port : -1;
        hostPort.truncate(colon);
    }
    // The dot is cut from the host here because scopeCovers adds its own when it compares endings.
    scope.SubdomainsOnly = hostPort.startsWith(u'.');
    scope.Host = comparableHost(scope.SubdomainsOnly ? hostPort.mid(1) : hostPort);
    return scope;
}

// The path is a prefix that ends where a folder, the name or the query ends.
bool pathCovers(const QString &path, const QString &document)
{
    if (path.isEmpty())
        return true;
    const QString lowerDocument = document.toLower();
    if (!lowerDocument.startsWith(path))
        return false;
    // The document is longer than the path at this point, so the index is in range. The path
    // /files covers /files/a.zip and /files?x=1 but not /files2.
    return lowerDocument.size() == path.size() || path.endsWith(u'/') || lowerDocument[path.size()] == u'/' ||
           lowerDocument[path.size()] == u'?';
}

bool scopeCovers(const TSiteScope &scope, const TURL &url, const QString &host)
{
    // The added dot keeps the match on a label boundary: example.com covers cdn.example.com but
    // not myexample.com. A scope with a scheme never covers the hosts below.
    const bool under = scope.Scheme.isEmpty() && host.endsWith(u'.' + scope.Host);
    const bool hostMatches = scope.SubdomainsOnly ? under : under || host == scope.Host;
    const bool schemeMatches =
        scope.Scheme.isEmpty() || url.Protocol.compare(scope.Scheme, Qt::CaseInsensitive) == 0;
    // An empty host is refused first, as the ending test would otherwise shrink to a single dot.
    return !scope.Host.isEmpty() && hostMatches && schemeMatches &&
           (scope.Port == 0 || scope.Port == url.Port) && pathCovers(scope.Path, url.Document);
}

int compareRules(const TSitePassword &a, const TSitePassword &b, int key)
{
    // Compares instead of subtracting, since the difference of two extreme values could overflow.
    const auto number = [](qint32 x, qint32 y) { return x < y ? -1 : (x > y ? 1 : 0); };
    switch (key) {
    case 1:
        return QString::localeAwareCompare(a.Site, b.Site);
    case 2:
        return QString::localeAwareCompare(a.User, b.User);
    case 4:
        return QString::localeAwareCompare(a.SaveTo, b.SaveTo);
    case 5:
        return number(a.NodeID, b.NodeID);
    case 6:
        return number(a.MaxSections, b.MaxSections);
    case 7:
        return number(a.MaxDownloads, b.MaxDownloads);
    case 8:
        return number(a.ProxyID, b.ProxyID);
    // Keys without a case count as equal, so sorting by them prefers no rule over another.
    default:
        return 0;
    }
}

} // namespace

// The name 7.spl gives 7, and 7 * 48271 + 1 = 337898 is the seed. The folder and the case of the
// name play no part, so a file can move but not be renamed to another number and still be read.
quint32 SiteRulesSeed(const QString &FileName)
{
    QString name = QFileInfo(FileName).fileName().toUpper();
    name.remove(QStringLiteral(".SPL"));
    const std::optional<qint64> number = parseInt64Strict(name.trimmed());
    if (!number)
        return defaultSeed;
    // Reducing first keeps the product below within 64 bits, however large the number is.
    const qint64 reduced = *number % seedModulus;
    const qint64 mixed = (reduced * seedMultiplier + roundHalfEven(double(reduced) / 7.0)) % seedModulus;
    // The remainder keeps the sign of the number, so a negative one is lifted into the range:
    // -337898 becomes 2147145749.
    return quint32(mixed < 0 ? mixed + seedModulus : mixed);
}

// Reads no file; that is left to LoadFromFile. Both initialisers use the parameter, which hides
// the member of the same name, so the seed does not depend on the order of the members.
TSitePasswordList::TSitePasswordList(const QString &FileName)
    : Seed(SiteRulesSeed(FileName)), FileName(FileName)
{
}

// Replaces the whole list, so pointers to earlier rules become invalid, and any outcome but Ok
// leaves it empty with NextID at 1.
void TSitePasswordList::LoadFromFile()
{
    Items.clear();
    NextID = 1;
    const TScrambledFileContent content = readScrambledFileChecked(FileName, Seed);
    if (content.status == TScrambledFileStatus::Missing) {
        LoadStatus = TSiteRulesFileStatus::Missing;
        return;
    }
    // The tag is tested without its closing bracket because buildText puts the NextID attribute on
    // the following line. Text that lacks it counts as foreign, and SaveToFile sets such a file
    // aside before writing.
    if (content.status != TScrambledFileStatus::Ok ||
        !content.text.contains(QStringLiteral("<SitePasswordList"))) {
        LoadStatus = TSiteRulesFileStatus::Unrecognised;
        qWarning("The site rules %s cannot be read; they are left as they are", qPrintable(FileName));
        return;
    }
    LoadStatus = TSiteRulesFileStatus::Ok;
    QString text = content.text;
    // Without a closing tag the whole text is scanned, so a file cut short still yields the rules
    // that are complete.
    if (const qsizetype end = text.indexOf(listCloseTag); end >= 0)
        text.truncate(end);

    const QString nextIDStart = QStringLiteral("NextID=\"");
    if (const qsizetype at = text.indexOf(nextIDStart); at >= 0) {
        const qsizetype valueStart = at + nextIDStart.size();
        const qsizetype valueEnd = text.indexOf(QStringLiteral("\">"), valueStart);
        // A missing end mark gives a length of 0 and so an empty text; a value that does not parse
        // counts as 1, and 0 or less is raised to 1. The loop below lifts it further: a stored 3
        // with a rule of id 7 ends as 8.
        NextID = std::max(
            1, parseInt32Strict(text.mid(valueStart, valueEnd < 0 ? 0 : valueEnd - valueStart)).value_or(1));
    }

    for (qsizetype from = 0;;) {
        const qsizetype open = text.indexOf(ruleOpenTag, from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(ruleCloseTag, open);
        // Covers both a missing opening tag and a rule that is never closed; either ends the scan.
        if (close < 0)
            break;
        // Moved on before the rule is parsed, so a malformed rule is skipped and the loop still
        // advances.
        from = close + ruleCloseTag.size();
        std::optional<TSitePassword> rule = ruleFromText(text.mid(open, from - open));
        if (!rule)
            continue;
        rule->Owner = this;
        // A damaged or stale value must not hand out the id of a loaded rule.
        if (rule->ID < std::numeric_limits<qint32>::max())
            NextID = std::max(NextID, rule->ID + 1);
        Items.push_back(std::make_unique<TSitePassword>(*rule));
    }
}

// Not const, because each rule's ListIndex is renewed to its current position while the text is
// built.
QString TSitePasswordList::buildText()
{
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" ?>"), QStringLiteral("<SitePasswordList"),
                      QStringLiteral("   NextID=\"") + QString::number(NextID) + QStringLiteral("\">")};
    for (qsizetype i = 0; i < qsizetype(Items.size()); ++i) {
        Items[i]->ListIndex = qint32(i);
        lines.append(ruleText(*Items[i]));
    }
    lines.append(listCloseTag);
    return lines.join(sitePasswordListCrlf);
}

// The order matters: name and seed first, then the old file out of the way, then the write. A
// failure at either of the last two steps returns false and leaves the status alone, so the next
// attempt takes the same precautions.
bool TSitePasswordList::SaveToFile()
{
    if (FileName.isEmpty()) {
        // The seed follows the name, or the file could not be read back under it.
        FileName = AppContext().DataDir + defaultFileName;
        Seed = SiteRulesSeed(FileName);
    }
    // An unrecognised file may still be someone's only copy of their rules.
    if (LoadStatus == TSiteRulesFileStatus::Unrecognised && !SetAsideUnrecognisedFile(FileName))
        return false;
    if (!WriteScrambledFile(FileName, buildText(), Seed))
        return false;
    // The file now holds this list, so later saves overwrite it without setting it aside.
    LoadStatus = TSiteRulesFileStatus::Ok;
    if (AppContext().MainWindow)
        writeIgnoredSitesSetting();
    return true;
}

void TSitePasswordList::writeIgnoredSitesSetting() const
{
    QStringList sites;
    for (const QString &host : formOnlyFileHosts) {
        // The site must equal the host exactly and have a user name; a rule with a prefix, a port
        // or a path does not lift the entry.
        const bool hasLogin = std::any_of(Items.begin(), Items.end(), [&host](const auto &rule) {
            return rule->Site == host && !rule->User.isEmpty();
        });
        if (!hasLogin)
            sites.append(host);
    }
    TK4ZRegistry settings(AppContext().ApplicationTitle, AppContext().PortableMode,
                          AppContext().PortableIniPath);
    settings.WriteSetting(QStringLiteral("IgnoreURLFromSitesIfNoPOST"), sites.join(u' ').trimmed());
}

// Stays silent without a main window. The caption tells the action (15520 for adding, 15523 for
// updating) and the text the cause (15521 for an empty site, 15522 for one already taken). Without
// a language object the box appears with neither.
void TSitePasswordList::reportSiteProblem(int captionId, int textId, const QString &site) const
{
    if (!AppContext().MainWindow)
        return;
    TMessageBox box;
    box.Icon = MessageBoxError;
    box.CountdownSeconds = 60;
    if (Language) {
        box.Caption = Language->GetText(TLanguageSection::OptionsForm, captionId);
        box.Text = FormatTemplate(Language->GetText(TLanguageSection::OptionsForm, textId), site);
    }
    AppContext().MainWindow->ShowMessageBox(box);
}

// Leaves ID, Owner and ListIndex untouched, so an updated rule keeps its identity.
void TSitePasswordList::fill(TSitePassword &entry, const QString &Site, const QString &User,
                             const QString &Password, const QString &SaveTo, qint32 MaxSections,
                             qint32 MaxDownloads, qint32 NodeID, qint32 ProxyID) const
{
    entry.Site = Site;
    entry.User = User;
    entry.Password = Password;
    entry.SaveTo = SaveTo;
    entry.MaxSections = MaxSections;
    entry.MaxDownloads = MaxDownloads;
    entry.NodeID = NodeID;
    entry.ProxyID = ProxyID;
}

bool TSitePasswordList::AddSite(const QString &Site, const QString &User, const QString &Password,
                                const QString &SaveTo, qint32 MaxSections, qint32 MaxDownloads, qint32 NodeID,
                                qint32 ProxyID)
{
    if (Site.isEmpty()) {
        reportSiteProblem(15520, 15521, Site);
        return false;
    }
    for (const auto &rule : Items) {
        // A known site, compared exactly, gets only the new login; its folder, limits, node and
        // proxy stay as they were and the other arguments are not used.
        if (rule->Site == Site) {
            rule->User = User;
            rule->Password = Password;
            return SaveToFile();
        }
    }
    auto rule = std::make_unique<TSitePassword>();
    rule->Owner = this;
    // Raised before the save, so the file already holds the next free id: with NextID 8 the rule
    // gets 8 and 9 is stored.
    rule->ID = NextID++;
    fill(*rule, Site, User, Password, SaveTo, MaxSections, MaxDownloads, NodeID, ProxyID);
    Items.push_back(std::move(rule));
    return SaveToFile();
}

// Entry must be a rule of this list, as it is changed in place. The search for a duplicate leaves
// it out, so a rule may keep its own site. False can also mean that the save failed, and then the
// new values are already in memory.
bool TSitePasswordList::UpdateSite(TSitePassword *Entry, const QString &Site, const QString &User,
                                   const QString &Password, const QString &SaveTo, qint32 MaxSections,
                                   qint32 MaxDownloads, qint32 NodeID, qint32 ProxyID)
{
    if (Site.isEmpty()) {
        reportSiteProblem(15523, 15521, Site);
        return false;
    }
    for (const auto &rule : Items) {
        if (rule.get() != Entry && rule->Site == Site) {
            reportSiteProblem(15523, 15522, Site);
            return false;
        }
    }
    if (!Entry)
        return false;
    fill(*Entry, Site, User, Password, SaveTo, MaxSections, MaxDownloads, NodeID, ProxyID);
    return SaveToFile();
}

TSitePassword *TSitePasswordList::GetItem(qsizetype Index) const
{
    return Index >= 0 && Index < qsizetype(Items.size()) ? Items[Index].get() : nullptr;
}

// Destroys the rule, so pointers to it from GetItem or FindForURL must no longer be used. An index
// out of range changes nothing and saves nothing.
void TSitePasswordList::DeleteItem(qsizetype Index)
{
    if (Index < 0 || Index >= qsizetype(Items.size()))
        return;
    Items.erase(Items.begin() + Index);
    SaveToFile();
}

// The most specific rule wins, measured by the length of its prepared site: for a file below
// /files, example.com/files (17) beats example.com (11). The result belongs to the list and is
// null when no rule fits or the address has no host.
TSitePassword *TSitePasswordList::FindForURL(const QString &URL) const
{
    const TURL url(URL);
    if (url.Host.isEmpty())
        return nullptr;
    const QString host = comparableHost(url.Host);
    TSitePassword *best = nullptr;
    qsizetype bestLength = 0;
    for (const auto &rule : Items) {
        const QString site = preparedSite(rule->Site);
        // Equal lengths are skipped too, so among them the rule that stands first wins and sorting
        // the list can change which one that is. Testing the length first also saves working out
        // scopes that could not win.
        if (site.isEmpty() || site.size() <= bestLength)
            continue;
        if (scopeCovers(siteScope(site), url, host)) {
            best = rule.get();
            bestLength = site.size();
        }
    }
    return best;
}

// An empty optional means that no rule fits; a rule without a user still returns a login, with
// empty texts.
std::optional<TSiteLogin> TSitePasswordList::LoginForURL(const QString &url) const
{
    const TSitePassword *rule = FindForURL(url);
    return rule ? std::optional<TSiteLogin>(TSiteLogin{rule->User, rule->Password}) : std::nullopt;
}

// The result 0 does not tell whether no rule fits or the fitting one has no proxy set.
qint32 TSitePasswordList::ProxyIDForURL(const QString &url) const
{
    const TSitePassword *rule = FindForURL(url);
    return rule ? rule->ProxyID : 0;
}

void TSitePasswordList::SortByColumn(qint32 Column)
{
    // The sign holds the direction and the key is the column plus 1, since 0 could carry no sign.
    // Column 0 gives 1, then -1, then 1 again; a different column starts ascending.
    SortKey = qAbs(SortKey) == Column + 1 ? -SortKey : Column + 1;
    const int key = qAbs(SortKey);
    const bool descending = SortKey < 0;
    std::sort(Items.begin(), Items.end(), [key, descending](const auto &a, const auto &b) {
        const int order = compareRules(*a, *b, key);
        // Equal rules must give false in both directions, as std::sort requires; negating the
        // ascending test would break that.
        return descending ? order > 0 : order < 0;
    });
    // The new order is kept in the file, and the view is refreshed after the save.
    SaveToFile();
    if (AppContext().Dialogs)
        AppContext().Dialogs->RefreshSiteList();
}
