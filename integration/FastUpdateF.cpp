#include "integration/FastUpdateF.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include "downloads/DownloadFileData.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/ExternalPrograms.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "widgets/GuardedStep.h"
#include "widgets/IMainForm.h"
#include "widgets/SkinGlyphs.h"
#include "widgets/WindowHelpers.h"

namespace {

const QString FastUpdateFReplyFileName = QStringLiteral("version.txt");
const QString ReplyComment = QStringLiteral("Text file with version number");

bool usableEndpoint(const QString &address)
{
    if (address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return true;
    // The Action menu asks before each showing: one warning for each address is enough.
    static QSet<QString> warned;
    if (!warned.contains(address)) {
        warned.insert(address);
        qWarning("Update check: the address \"%s\" is not used, only https addresses are", qPrintable(address));
    }
    return false;
}

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString encoded(qint64 value)
{
    return QString::number(value);
}

QFont formFont(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

QString UpdateCheckEndpoint(const TProgrammOptions &options, int index)
{
    if (AppContext().PortableMode) {
        const QString portable = options.UpdateCheckPortableURL.trimmed();
        return !portable.isEmpty() && usableEndpoint(portable) ? portable : QString();
    }
    QStringList usable;
    for (const QString &address : options.UpdateCheckURLs.split(u' ', Qt::SkipEmptyParts))
        if (usableEndpoint(address))
            usable.append(address);
    return usable.value(index, usable.value(0));
}

TFastUpdateForm::TFastUpdateForm(IMainForm &form, QWidget *parent) : QDialog(parent), form(form)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(283, 81);
    setFont(formFont(11));
    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setGeometry(5, 4, 273, 37);
    InfoLabel->setAlignment(Qt::AlignCenter);
    InfoLabel->setWordWrap(true);
    InfoLabel->setFont(formFont(13));
    CancelSpeedButton = new QPushButton(this);
    CancelSpeedButton->setObjectName(QStringLiteral("CancelSpeedButton"));
    CancelSpeedButton->setGeometry(81, 45, 120, 30);
    CancelSpeedButton->setFont(formFont(12, true));
    CancelSpeedButton->setDefault(true);
    CancelSpeedButton->setIcon(SkinButtonGlyph(form.SkinInUse(), CancelGlyphImage));
    connect(CancelSpeedButton, &QPushButton::clicked, this, &TFastUpdateForm::CancelSpeedButtonClick);
    KeepFormOnDesktopWhenActivated(this);
}

TFastUpdateForm::~TFastUpdateForm() = default;

void TFastUpdateForm::ApplyLanguage()
{
    if (!form.LanguageLoaded())
        return;
    setWindowTitle(form.LanguageText(TLanguageSection::OtherForms, 30100));
    InfoLabel->setText(form.LanguageText(TLanguageSection::OtherForms, 30110));
    CancelSpeedButton->setText(form.LanguageText(TLanguageSection::GeneralMessages, 13014));
    CancelSpeedButton->setToolTip(form.LanguageText(TLanguageSection::OtherForms, 30111));
}

void TFastUpdateForm::CheckForUpdate(bool withPluginInfo, const QString &info, const QString &need)
{
    ApplyLanguage();
    const QString endpoint = UpdateCheckEndpoint(form.Options(), CoreState().HiddenDownloadErrorCounter);
    if (endpoint.isEmpty())
        return;
    if (!form.AutoUpdateCheckRunning()) {
        move(parentWidget()->geometry().center() - rect().center());
        show();
    }
    retireReplyDownload();
    ReplyDownload = std::make_unique<TDownloadFileData>(-1, nullptr, &form.Options(), true);
    const QString folder = AppContext().TempDir;
    QFile::remove(folder + FastUpdateFReplyFileName);
    TDownloadProperties values;
    values.URL = endpoint + buildQuery(withPluginInfo, info, need);
    values.SaveDir = folder;
    values.Comment = ReplyComment;
    values.SaveAs = FastUpdateFReplyFileName;
    values.NodeID = 1;
    values.FTPSSLType = 1;
    ReplyDownload->ApplyProperties(values);
    ReplyDownload->Start();
}

QString TFastUpdateForm::buildQuery(bool withPluginInfo, const QString &info, const QString &need)
{
    QString query = QStringLiteral("?b=") + ProductBuild;
    if (withPluginInfo)
        query += QStringLiteral("&pl=1&plinfo=") + encoded(info) + need; // need is a field of its own
    query += QStringLiteral("&os=") + encoded(GetWindowsVersionName());
    query += QSysInfo::WordSize == 64 ? QStringLiteral("&ospl=64") : QStringLiteral("&ospl=32");
    // What was built before a failure still goes out.
    guardedStep("Update check", "request", [&] { appendCounters(query); });
    return query;
}

void TFastUpdateForm::appendCounters(QString &query)
{
    TCoreState &core = CoreState();
    TK4ZRegistry &settings = form.SettingsStore();
    const auto setting = [&](const char *name) { return settings.ReadSetting(QString::fromLatin1(name)); };
    const auto number = [&](const char *name) { return parseInt32Strict(setting(name)).value_or(0); };
    if (core.VideoPageResolutions > 0 || core.VideoToolLinkRequests > 0) {
        query += QStringLiteral("&tuc=") + encoded(core.VideoPageResolutions) + QStringLiteral("&tucdl=") +
                 encoded(core.VideoToolLinkRequests);
        core.VideoPageResolutions = 0;
        core.VideoToolLinkRequests = 0;
    }
    if (setting("atinmb") != u"1") {
        query += QStringLiteral("&i=") + encoded(number("inmb") + 1);
        if (number("yb_send") == 0 && number("yb") > 0)
            query += QStringLiteral("&yb=") + encoded(number("yb"));
        if (number("mb_send") == 0 && number("mbsv") > 0)
            query += QStringLiteral("&mb=") + encoded(number("mbsv"));
        else if (number("mb_send") == 0 && setting("mbsv") == u"0")
            query += QStringLiteral("&mb=00");
    }
    if (number("yb") > 0)
        query += QStringLiteral("&ybiqk=") + encoded(number("yb"));
    if (const QString last = setting("LastFUTime"); last.size() > 5)
        query += QStringLiteral("&lfut=") + encoded(last);
    if (const QString country = form.Options().CountryCode; !country.isEmpty())
        query += QStringLiteral("&cnt=") + encoded(country);
    if (form.AutoUpdateCheckRunning())
        query += form.ModuleCheckAsked() ? QStringLiteral("&ihfu=11") : QStringLiteral("&ihfu=1");
    if (CanOpenServiceManager(QString()))
        query += QStringLiteral("&iad=1");
    if (const QString ytDlp = form.YtDlpProgram(); !ytDlp.isEmpty() && QFileInfo(ytDlp).isFile())
        query += QStringLiteral("&ytfs=") + encoded(QFileInfo(ytDlp).size());
    if (core.CompletedDownloadsCount > 0) {
        query += QStringLiteral("&dcnt=") + encoded(core.CompletedDownloadsCount);
        core.CompletedDownloadsCount = 0;
        settings.WriteSetting(QStringLiteral("DwnCnt"), QStringLiteral("0"));
    }
    query += QStringLiteral("&lng=") + encoded(form.Options().Language);
}

// A check may start from a state change of the previous reply download itself: that download goes only
// once its call has returned.
void TFastUpdateForm::retireReplyDownload()
{
    if (ReplyDownload)
        QTimer::singleShot(0, this, [retired = std::shared_ptr<TDownloadFileData>(std::move(ReplyDownload))] {});
}

void TFastUpdateForm::CancelSpeedButtonClick()
{
    close();
}

void TFastUpdateForm::closeEvent(QCloseEvent *event)
{
    ReplyDownload.reset();
    QDialog::closeEvent(event);
}
