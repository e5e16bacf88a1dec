/*
 * Turns the answer left in the temporary folder into settings, plug-in checks and, for a newer
 * version, an offer to the user. ProcessUpdateReply starts it all: the file is read and deleted,
 * chunk framing is removed if present, and the first line is compared with ProductVersion. The
 * second line is the installer's address, kept in CoreState, and the rest holds the notes and the
 * tagged values. readReplyText has to run before offerNewVersion, which uses that address and the
 * notes. The form's AutoUpdateCheck and ModuleCheckRequested flags decide which notices, dates and
 * offers apply.
 */
#include "mainwindow/UpdateReply.h"

#include <QFile>
#include <QRegularExpression>
#include <array>
#include <cmath>
#include <optional>

#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/CoreState.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Numbers.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/TagStrings.h"
#include "mainwindow/MainF.h"
#include "mainwindow/PluginUpdates.h"

namespace {

const QString ReplyFileName = QStringLiteral("version.txt");
const QString LineBreak = QStringLiteral("\r\n");
const QString NewsMarker = QStringLiteral("<74FA1F61-9431-45BA-87A0-5503B9F58C03>");
const QString BannerKey = QStringLiteral("C8BE8D5A-998B-4D58-A14A-23BAE3D7BF26");
// A chunk-framed reply carries its chunk lengths as lines of their own; a text line cut by a chunk
// boundary goes on after this length line.
const QString ChunkContinues = QStringLiteral("110");
// Serves twice: a first line of exactly this length marks a chunk-framed reply, and unframed drops
// lines up to this length.
constexpr qsizetype ChunkLengthLine = 3;
constexpr int MaxPluginItems = 21;

constexpr int OfferText = 14049;
constexpr int CurrentText = 14068;
constexpr int FailureCaption = 14069;
constexpr int FailureText = 14070;
constexpr int UpdateReplyInformationCaption = 13051;

// The first field, the second, and the last part: what follows the second "." with one more field cut
// off when a further "." follows.
std::optional<std::array<qint32, 3>> versionFields(const QString &version)
{
    const qsizetype first = version.indexOf(u'.');
    if (first < 0)
        return std::nullopt;
    const qsizetype second = version.indexOf(u'.', first + 1);
    const QString minor = second < 0 ? version.mid(first + 1) : version.mid(first + 1, second - first - 1);
    QString last = second < 0 ? QString() : version.mid(second + 1);
    // For "7.1.4.1737" the part after the second "." is "4.1737", and the cut leaves "1737". For
    // "7.1.1737" there is no further "." and "1737" stays whole.
    if (const qsizetype further = last.indexOf(u'.'); further >= 0)
        last = last.mid(further + 1);
    const auto major = parseInt32Strict(version.left(first));
    const auto minorNumber = parseInt32Strict(minor);
    const auto lastNumber = parseInt32Strict(last);
    if (!major || !minorNumber || !lastNumber)
        return std::nullopt;
    return std::array<qint32, 3>{*major, *minorNumber, *lastNumber};
}

QStringList textLines(const QString &text)
{
    // The pair comes first in the pattern so that CR LF counts as one break; matched singly, it
    // would leave an empty line between two lines.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    // A final line break ends the last line; it starts no empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines of a chunk-framed reply without the chunk lengths, cut lines joined again.
QStringList unframed(const QStringList &lines)
{
    // The lines "110", "abcd", "110", "efgh", "0" give the one line "abcdefgh": no break is added
    // after "abcd", because "110" follows it, and the lengths themselves are skipped.
    QString text;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (lines[index].size() <= ChunkLengthLine)
            continue;
        text += lines[index];
        if (index + 1 < lines.size() && lines[index + 1] != ChunkContinues)
            text += LineBreak;
    }
    return textLines(text);
}

bool hasElement(const QString &text, const QString &key)
{
    return text.contains(u'<' + key + u'>') && text.contains(QStringLiteral("</") + key + u'>');
}

} // namespace

bool IsNewerVersion(const QString &current, const QString &offered)
{
    const auto have = versionFields(current);
    const auto offer = versionFields(offered);
    // Arrays compare field by field from the left, so 7, 2, 1 is newer than 7, 1, 1737. Equal
    // versions are not newer.
    return have && offer && *offer > *have;
}

// The choice is made once, here, so the form's flags must already be set for the check being
// answered.
TUpdateReply::TUpdateReply(TMainForm &form, bool showNotices)
    : form(form), notices(showNotices && !form.AutoUpdateCheck && !form.ModuleCheckRequested)
{
}

void TUpdateReply::ProcessUpdateReply()
{
    // processReply stands first in the condition because its work is due for silent checks too;
    // only the failure message depends on notices.
    if (!processReply() && notices)
        notice(MessageBoxWarning, form.MainText(FailureCaption), form.MainText(FailureText));
}

bool TUpdateReply::processReply()
{
    // Comes before the file is read, so a missing or empty reply ends the install counters as
    // well.
    countInstall();
    QStringList lines = takeReplyLines();
    // A version line with three numbers has at least five characters, as in "1.2.3", so it is not
    // taken for a chunk length.
    if (!lines.isEmpty() && lines.first().size() == ChunkLengthLine)
        lines = unframed(lines);
    if (lines.isEmpty())
        return false;
    const bool newer = IsNewerVersion(ProductVersion, lines.first());
    // Reached only with a readable reply; after a failed one the error counter and the check dates
    // stay as they were.
    CoreState().HiddenDownloadErrorCounter = 0;
    keepCheckDates();
    if (lines.size() > 1)
        readReplyText(lines, newer);
    if (!newer) {
        if (notices)
            notice(MessageBoxInformation, form.MainText(UpdateReplyInformationCaption),
                   form.MainText(CurrentText));
        return true;
    }
    // A check the user did not ask for offers only when automatic updates are on.
    const bool offerAllowed = form.ProgrammOptions->UseAutoFU || !form.AutoUpdateCheck;
    // A reply without notes offers nothing, even when its version is newer. This also covers a
    // reply of one line, for which readReplyText never ran and no installer address was taken.
    if (offerAllowed && !form.ModuleCheckRequested && !notes.trimmed().isEmpty())
        offerNewVersion(lines.first().trimmed());
    return true;
}

// The first processed reply ends the install counters for good.
void TUpdateReply::countInstall()
{
    TK4ZRegistry &settings = *form.Settings;
    if (settings.ReadSetting(QStringLiteral("atinmb")) == u"1")
        return;
    // A counter that is missing or is no number reads as 0.
    const auto number = [&](const QString &name) {
        return parseInt32Strict(settings.ReadSetting(name)).value_or(0);
    };
    settings.WriteSetting(QStringLiteral("atinmb"), QStringLiteral("1"));
    // Widened to 64 bits before adding, so a stored 2147483647 becomes 2147483648 instead of
    // overflowing.
    settings.WriteSetting(QStringLiteral("inmb"),
                          QString::number(qint64(number(QStringLiteral("inmb"))) + 1));
    if (number(QStringLiteral("yb")) > 0)
        settings.WriteSetting(QStringLiteral("yb_send"), QStringLiteral("1"));
    if (number(QStringLiteral("mbsv")) > 0)
        settings.WriteSetting(QStringLiteral("mb_send"), QStringLiteral("1"));
}

QStringList TUpdateReply::takeReplyLines() const
{
    // The two parts are joined as they are, so TempDir has to end with its separator.
    QFile file(AppContext().TempDir + ReplyFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    // Deleted once read, so that a later call cannot take this reply for a new one.
    file.remove();
    return textLines(text);
}

// A regular check moves the check's day; a background one keeps it and records the gap, so that the next
// background check is due only on a later day.
void TUpdateReply::keepCheckDates()
{
    TK4ZRegistry &settings = *form.Settings;
    // The whole part is the day and the fraction the time of day, so two checks on one day give
    // the same number.
    const qint64 today = qint64(std::floor(Clock().Now()));
    if (form.ModuleCheckRequested) {
        // With 45000 stored and today 45003, the gap written is 3. Without a readable date today
        // stands in and the gap is 0.
        const qint64 last =
            parseInt64Strict(settings.ReadSetting(QStringLiteral("LastFUDate"))).value_or(today);
        settings.WriteSetting(QStringLiteral("sfucnt"), QString::number(today - last));
        return;
    }
    settings.WriteSetting(QStringLiteral("LastFUDate"), QString::number(today));
    settings.WriteSetting(QStringLiteral("sfucnt"), QStringLiteral("0"));
}

void TUpdateReply::readReplyText(const QStringList &lines, bool newer)
{
    // The caller makes sure there is a second line.
    CoreState().UpdateInstallerURL = lines[1];
    QString text;
    for (const QString &line : lines.mid(2))
        text += line + LineBreak;
    // From here notes is only cut down for display, while text stays whole, so values placed
    // behind the news marker are still found below.
    notes = text;
    if (const qsizetype news = notes.indexOf(NewsMarker); news >= 0) {
        notes.truncate(news);
        if (notes.endsWith(LineBreak))
            notes.chop(LineBreak.size());
    }
    TK4ZRegistry &settings = *form.Settings;
    if (hasElement(text, BannerKey)) {
        // The banner element may stand behind the news marker and be gone from the notes already;
        // its value is saved either way.
        if (const qsizetype banner = notes.indexOf(u'<' + BannerKey + u'>'); banner >= 0)
            notes.truncate(banner);
        settings.WriteSetting(QStringLiteral("DSB"), GetTagValue(text, BannerKey));
    }
    if (hasElement(text, QStringLiteral("DTA"))) {
        const QString portal = GetTagValue(text, QStringLiteral("DTA"));
        // The second argument is false while no language is loaded.
        SetupPortalSite(portal, form.Language && !form.Language->ForeignUI);
        settings.WriteSetting(QStringLiteral("dta"), portal);
        form.ApplyLanguage();
    }
    if (!newer && hasElement(text, QStringLiteral("plugins")))
        checkPluginUpdates(GetTagValue(text, QStringLiteral("plugins")));
    if (hasElement(text, QStringLiteral("response"))) {
        const QString response = GetTagValue(text, QStringLiteral("response"));
        // The element counts only inside "response"; the same tag elsewhere in the reply is
        // ignored.
        if (hasElement(response, QStringLiteral("lfut")))
            settings.WriteSetting(QStringLiteral("LastFUTime"),
                                  GetTagValue(response, QStringLiteral("lfut")));
    }
}

void TUpdateReply::checkPluginUpdates(const QString &text)
{
    QString items = text;
    TPluginUpdates updates(form);
    for (int count = 0; count < MaxPluginItems; ++count) {
        QString attribute;
        // Nothing else in the loop changes items, so moving on to the next item rests on this
        // call. The first empty item ends the list, and MaxPluginItems bounds it in any case.
        const QString item = ExtractXMLElement(items, QStringLiteral("item"), attribute, true).Value;
        if (item.isEmpty())
            break;
        const auto value = [&](const char *key) { return GetTagValue(item, QString::fromLatin1(key)); };
        updates.CheckPluginUpdate({.Name = value("name"),
                                   .Version = value("version"),
                                   .UpdateUrl = value("updateurl"),
                                   .Sha256 = value("sha256").trimmed()});
    }
}

void TUpdateReply::notice(int icon, const QString &caption, const QString &text)
{
    form.ShowMessageBox({.Icon = icon, .Caption = caption, .Text = text, .CountdownSeconds = 30});
}

// The installer is only fetched for the user to confirm in the add window; nothing downloaded runs by itself.
void TUpdateReply::offerNewVersion(const QString &version)
{
    const QString installer = CoreState().UpdateInstallerURL;
    if (!installer.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        qWarning("Update check: the installer's address \"%s\" is not offered, only https addresses are",
                 qPrintable(installer));
        return;
    }
    const int answer = form.ShowMessageBox(
        {.Icon = MessageBoxQuestion,
         .Caption = form.MainText(UpdateReplyInformationCaption),
         .Text = FormatTemplate(form.MainText(OfferText), AppContext().ApplicationTitle + u' ' + version, notes),
         .CountdownSeconds = 40,
         .Buttons = QStringLiteral("YES NO"),
         .DefaultButton = QStringLiteral("YES")});
    if (answer != MessageBoxYes)
        return;
    form.OpenAddDownloadWindow(nullptr, installer, QString(), QString(), true, 0,
                               AppContext().ApplicationTitle + u' ' + version, AppContext().TempDir,
                               QString(), QString(), QString(), QString(), 0);
}
