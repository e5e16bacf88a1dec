/*
 * Asks the server about the file at the typed URL, outside properties mode, and shows its size in
 * SizeLabel. While the user types, followProbe sets a mark and ThreadedTimerTimer starts the probe
 * once the text rests; leaving the box or picking an entry starts it at once. StartSizeProbe lets
 * one request run at a time, and SizeProbeResult drops an answer whose URL is no longer in the
 * box. ProbedURL is the last address tried, ProbeResultURL the one the label belongs to, and a
 * file name found through a redirect may choose the category.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "dialogs/FileInfoF.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "downloads/VideoLinks.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "widgets/IMainForm.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/GetHeadThread.h"
#include "transfer/ProxyDeclarations.h"

namespace {

// Small answers are error pages and redirect stubs more often than files.
constexpr qint64 smallestShownSize = 1024;
constexpr int sizeOptionsPage = 14;

bool isVideoPage(const QString &url)
{
    if (IsVideoHostURL(url))
        return true;
    IIntegrationServices *services = AppContext().Integration;
    return services && services->IsVideoServicesEnabled() && services->CallIsYtdlURL(TURL(url).Host, url);
}

// The prefix test turns away text without a scheme before it is parsed. A longer scheme that
// merely begins with http passes it and fails the exact comparison below.
bool probedScheme(const QString &url)
{
    if (!url.toLower().startsWith(QStringLiteral("http")))
        return false;
    const TURL parsed(url);
    const QString scheme = parsed.Protocol.toLower();
    return parsed.Valid && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"));
}

// Such text never goes into a header: it is left out of the request.
QString headerSafe(const QString &value)
{
    // A line break would end the header and begin another, so the whole value is dropped rather
    // than cut.
    const bool breaks = value.contains(u'\r') || value.contains(u'\n') || value.contains(QChar(0));
    return breaks ? QString() : value;
}

QString sizeText(qint64 bytes)
{
    const IMainWindowServices *window = AppContext().MainWindow;
    return window ? window->SizeToText(2, 1, bytes) : FormatSizeText(2, 1, bytes);
}

} // namespace

// The login fields count only when the box is ticked and a user name is given; the password may be
// empty.
QString TFileInfoForm::loginURL() const
{
    const QString url = mainURL();
    if (!LoginCheckBox->isChecked() || UserEdit->text().isEmpty())
        return url;
    return URLWithLogin(url, UserEdit->text(), PasswordEdit->text());
}

void TFileInfoForm::StartSizeProbe()
{
    // ProbeRunning is cleared only in SizeProbeResult, so until the answer comes further calls
    // return here.
    if (PropertiesMode() || ProbeRunning)
        return;
    if (!SizeLabel->isHidden()) {
        SizeLabel->hide();
        if (!ProbeFileName.isEmpty())
            UpdateCaption();
    }
    const QString url = URLComboBox->currentText().trimmed();
    if (url.isEmpty())
        return;
    // Set before the checks below, so an address that is not probed is remembered too and typing
    // does not try it again.
    ProbedURL = url;
    if (!probedScheme(url) || isVideoPage(url))
        return;
    // The request sends what the download would, and nothing while a refusal of it waits for the user.
    const TDownloadFileList *downloads = mainForm.DownloadFileList();
    const std::optional<QString> address = downloads ? downloads->AddressToAsk(loginURL()) : loginURL();
    if (!address)
        return;
    const TProgrammOptions &options = mainForm.Options();
    TProxySettings proxy;
    const bool viaProxy = ChooseProxyOutsideDownload(url, options, proxy);
    ProbeRunning = true;
    // The callback keeps two addresses: url is the box's text, to tell whether the answer still
    // fits, and sent is the address asked, login included. The refusal is noted first, so it
    // counts even when the answer is then dropped.
    TGetHEADThread::Start(
        this, *address, headerSafe(RefererEdit->text()), headerSafe(Cookies), options.UserAgent,
        options.HTTPVer.contains(QStringLiteral("1.1")) ? 1 : 0, viaProxy ? &proxy : nullptr,
        [this, url, sent = *address](const QString &, const QString &result) {
            noteRefusal(sent, result);
            SizeProbeResult(url, result);
        });
}

// A login the server refused to the size request is refused for the downloads too: the first asks the
// user before any sends it again.
void TFileInfoForm::noteRefusal(const QString &sent, const QString &result)
{
    TDownloadFileList *downloads = mainForm.DownloadFileList();
    if (downloads && GetTagValue(result, QStringLiteral("loginRefused")) == QStringLiteral("1"))
        downloads->NoteLoginRefused(sent);
}

void TFileInfoForm::SizeProbeResult(const QString &url, const QString &result)
{
    // Cleared before any return, or no later probe could start.
    ProbeRunning = false;
    if (!isVisible() || URLComboBox->currentText().trimmed() != url)
        return;
    // A missing or unreadable length converts to 0 and fails the size test: 1024 bytes show
    // nothing, 1025 do.
    const qint64 length = GetTagValue(result, QStringLiteral("contentLength")).toLongLong();
    if (GetTagValue(result, QStringLiteral("responseCode")) != QStringLiteral("200") ||
        length <= smallestShownSize)
        return;
    const auto other = [this](int id) { return mainForm.LanguageText(TLanguageSection::OtherForms, id); };
    // A name from an earlier probe must not outlive this result.
    ProbeFileName.clear();
    SizeLabel->setText(FormatTemplate(other(30382), sizeText(length)));

    QStringList lines;
    if (GetTagValue(result, QStringLiteral("resumeSupport")) == QStringLiteral("1"))
        lines << other(30384);
    lines << FormatTemplate(other(30383), FormatThousands(length));
    const QString modified = GetTagValue(result, QStringLiteral("lastModified"));
    if (!modified.isEmpty())
        lines << FormatTemplate(other(30385), modified);
    const QString type = GetTagValue(result, QStringLiteral("contentType"));
    if (!type.isEmpty())
        lines << FormatTemplate(other(30386), type);
    const QString redirectURL = GetTagValue(result, QStringLiteral("redirectedURL"));
    const TURL redirect(redirectURL);
    if (!redirectURL.isEmpty() && !redirect.Host.isEmpty())
        lines << FormatTemplate(other(30387), redirect.Host);
    if (!redirectURL.isEmpty() && !redirect.FileName.isEmpty() &&
        redirect.FileName != QStringLiteral("noname.htm")) {
        lines << FormatTemplate(other(30388), redirect.FileName);
        ProbeFileName = redirect.FileName;
    }
    SizeLabel->setToolTip(lines.join(u'\n').trimmed());
    SizeLabel->show();
    // Ties the label to this address; followProbe and URLComboBoxExit compare with it to show the
    // label again without a new request.
    ProbeResultURL = url;
    UpdateCaption();
    if (!ProbeFileName.isEmpty())
        probeCategoryFromRedirect(redirectURL);
}

// The name the server redirected to chooses the category, as the address itself would have.
void TFileInfoForm::probeCategoryFromRedirect(const QString &redirectURL)
{
    // A category the user picked is never replaced.
    const TMyNodeList *list = categories();
    if (!list || mainForm.Options().UseSubFolderType != 1 || CategoryChangedByUser)
        return;
    QString saveTo;
    // Three tries, each made only while the result is no better than the default category: the
    // typed URL by mask, the redirected URL by mask, then the extension.
    qint32 id = list->FindNodeByURLMask(URLComboBox->currentText(), saveTo);
    if (id <= TReservedNodeID::DefaultCategory)
        id = list->FindNodeByURLMask(redirectURL, saveTo);
    // The text after the last dot counts: a.tar.gz has it at index 5, so gz is looked up. A name
    // without a dot skips this try.
    const qsizetype dot = ProbeFileName.lastIndexOf(u'.');
    if (id <= TReservedNodeID::DefaultCategory && dot >= 0)
        id = list->FindNodeByExtension(ProbeFileName.mid(dot + 1), saveTo);
    if (id <= TReservedNodeID::DefaultCategory)
        return;
    SaveToComboBox->setEditText(saveTo);
    SelectCategory(id);
    StartBlink(0);
}

// A probe waits until the URL has not changed for more than a tick.
void TFileInfoForm::ThreadedTimerTimer()
{
    // With the mark set at tick 7, tick 8 gives a difference of 1 and waits; tick 9 gives 2 and
    // goes on. Every edit that still needs a probe moves the mark and so begins the wait again.
    ++ThreadedTimerTag;
    if (ProbeMark <= 0 || ThreadedTimerTag - ProbeMark <= 1)
        return;
    ThreadedTimer->stop();
    ProbeMark = 0;
    // Checked again because leaving the box may have probed this address during the wait.
    if (URLComboBox->currentText().trimmed() != ProbedURL && SizeLabel->isHidden() &&
        mainForm.Options().IGetFileInfoSize)
        StartSizeProbe();
}

void TFileInfoForm::URLComboBoxExit()
{
    if (!isVisible() || !mainForm.Options().IGetFileInfoSize)
        return;
    // An address whose result is already held only gets its label back.
    if (URLComboBox->currentText().trimmed() != ProbeResultURL)
        StartSizeProbe();
    else if (SizeLabel->isHidden() && !SizeLabel->text().isEmpty())
        SizeLabel->show();
}

// Picking an entry counts as an edit followed by leaving the box, so the probe does not wait for
// the timer.
void TFileInfoForm::URLComboBoxSelect()
{
    URLComboBoxEdited();
    URLComboBoxExit();
}

void TFileInfoForm::SizeLabelMouseUp()
{
    mainForm.ShowOptionsDialog(sizeOptionsPage);
    // The option is read again after the dialog call, so the label goes when size lookup is off.
    if (SizeLabel->isVisible() && !mainForm.Options().IGetFileInfoSize)
        SizeLabel->hide();
}

// The size label follows the URL: shown again for the address it was found for, and a probe of a new
// address waits for the typing to stop.
void TFileInfoForm::followProbe(const QString &url, bool byUser, bool &captionUpdated)
{
    // captionUpdated is written only when the caption was refreshed here, so the caller must set
    // it beforehand.
    if (PropertiesMode() || !isVisible() || !byUser)
        return;
    const QString trimmed = url.trimmed();
    if (!ProbeResultURL.isEmpty()) {
        SizeLabel->setVisible(trimmed == ProbeResultURL);
        UpdateCaption();
        captionUpdated = true;
    }
    if (mainForm.Options().IGetFileInfoSize && SizeLabel->isHidden() && trimmed != ProbedURL) {
        ProbeMark = ThreadedTimerTag;
        if (!ThreadedTimer->isActive())
            ThreadedTimer->start();
    }
}

void TFileInfoForm::followTorrentURL(const QString &url)
{
    // isEnabledTo ignores a disabled ancestor, so the tab's own state tells the current mode. It
    // is enabled outside torrent mode, and equal values therefore mean that the mode has to
    // change.
    const bool torrent = IsTorrentURL(url);
    if (torrent == MoreTabSheet->isEnabledTo(AdditionalPageControl))
        SetTorrentMode(torrent);
}
