/*
 * Takes a fetched plug-in update from its temporary name to the plug-in's own file in two separate
 * steps. PlaceCheckedPluginUpdate compares the digest, asks the user and renames the download to
 * the update name; InstallPluginUpdate later renames that file over the plug-in. The steps share
 * no state in memory: the second finds its work by the file name that PluginUpdateName builds, so
 * both must use that function.
 */
#include "downloads/PluginUpdateCheck.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "services/MainWindowServices.h"

namespace {

const QString PluginSuffix = QStringLiteral(".so");
constexpr int InformationCaption = 13051;
constexpr int InstallQuestion = 14103;
constexpr int PluginUpdateCheckQuestionSeconds = 60;

// A name without the suffix passes unchanged, so "videoserv" and "videoserv.so" lead to the same
// update name.
QString baseName(const QString &plugin)
{
    return plugin.endsWith(PluginSuffix) ? plugin.chopped(PluginSuffix.size()) : plugin;
}

bool matchesDigest(const QString &path, const QString &expected)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A file that cannot be opened or read counts as a mismatch, which makes the caller delete it.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return false;
    // toHex gives lower-case digits, so the expected text is lowered first; an empty one never
    // matches.
    return hash.result().toHex() == expected.toLower().toLatin1();
}

// Unattended, the question lets the update go: nothing is installed without a yes.
bool userAgrees(const TPluginUpdateCheck &check)
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return false;
    const QString text = FormatTemplate(window->LanguageText(TLanguageSection::UserMessages, InstallQuestion),
                                        check.Plugin, check.InstalledVersion, check.OfferedVersion);
    return window->ShowMessageBox(
               {.Icon = MessageBoxQuestion,
                .Caption = window->LanguageText(TLanguageSection::GeneralMessages, InformationCaption),
                .Text = text,
                .CountdownSeconds = PluginUpdateCheckQuestionSeconds,
                .Buttons = QStringLiteral("YES NO"),
                .DefaultButton = QStringLiteral("NO")}) == MessageBoxYes;
}

} // namespace

QString PluginUpdatePartName(const QString &plugin)
{
    return PluginUpdateName(plugin) + QStringLiteral(".part");
}

QString PluginUpdateName(const QString &plugin)
{
    // "videoserv.so" becomes "videoserv_update.so".
    return baseName(plugin) + QStringLiteral("_update") + PluginSuffix;
}

bool InstallPluginUpdate(const QString &folder, const QString &plugin)
{
    // The folder is joined without a separator, so it must end with "/".
    const QString update = folder + PluginUpdateName(plugin);
    if (!QFileInfo::exists(update))
        return false;
    // One rename that replaces the plug-in: a failure leaves the old one in place.
    const QByteArray from = QFile::encodeName(update);
    const QByteArray to = QFile::encodeName(folder + plugin);
    // QFile::rename would refuse an existing target, hence the C function.
    if (std::rename(from.constData(), to.constData()) != 0) {
        qWarning("Plug-in update: %s could not replace %s (%s)", qPrintable(update), qPrintable(plugin),
                 std::strerror(errno));
        return false;
    }
    return true;
}

bool IsSha256Text(const QString &text)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return digest.match(text).hasMatch();
}

QString PlaceCheckedPluginUpdate(const TPluginUpdateCheck &check, const QString &downloaded)
{
    const QString name = PluginUpdateName(check.Plugin);
    const QString placed = QFileInfo(downloaded).absolutePath() + u'/' + name;
    // The digest comes first, so the user is never asked about a damaged file.
    if (!matchesDigest(downloaded, check.Sha256)) {
        qWarning("Plug-in update: the file of %s does not match its sha256 and is deleted",
                 qPrintable(check.Plugin));
    } else if (!userAgrees(check)) {
        qInfo("Plug-in update: the update of %s was declined and is deleted", qPrintable(check.Plugin));
    } else {
        // QFile::rename does not overwrite, so an update placed earlier has to go first; it stays
        // gone if the rename then fails.
        QFile::remove(placed);
        if (QFile::rename(downloaded, placed))
            return name;
        qWarning("Plug-in update: the file of %s could not be put in place", qPrintable(check.Plugin));
    }
    // Every refusal and the failed rename end here; success has already returned.
    QFile::remove(downloaded);
    return QString();
}
