#include "dialogs/Dialogs.h"

#include <QApplication>
#include <QFileDialog>

#include "dialogs/FileInfoF.h"

namespace {

// TODO: the download progress window; until it exists a record's window shows nothing.
class TNoProgressWindow final : public IDownloadProgressWindow
{
public:
    void Show() override {}
    void Hide() override {}
    bool IsVisible() const override { return false; }
    bool IsForeground() const override { return false; }
    void PlaceNear(const IDownloadProgressWindow *) override {}
    void SetFileName(const QString &) override {}
    void SetURL(const QString &) override {}
    void SetInfo(const QString &) override {}
    void SetState(int, const QString &) override {}
    void SetProgressWithSections(const TDownloadParts &, int, qint64, qint64, qint64, qint64) override {}
    void SetProgress(int, qint64, bool, qint64, qint64, qint64) override {}
    void UpdateAllWithSections() override {}
    void UpdateAll() override {}
    void SetResumeSupport(int) override {}
    void SetElapsedTime(qint64) override {}
    void SetComment(const QString &) override {}
    void PaintSections(bool) override {}
    void RotateBanner() override {}
    void SyncTaskbarProgress() override {}
    void ApplyLanguage() override {}
    void ApplySkin() override {}
    bool IsIdle() const override { return true; }
};

// TODO: the download-complete window.
class TNoDownloadCompleteWindow final : public IDownloadCompleteWindow
{
public:
    void ShowForDownload(const QString &, const QString &, const QString &, const QString &) override {}
    void ApplyLanguage() override {}
    void ApplySkin() override {}
};

// TODO: the authorization window.
class TNoLoginWindow final : public ILoginWindow
{
public:
    void ShowForDownload(const QString &) override {}
    void ApplyLanguage() override {}
    void ApplySkin() override {}
};

} // namespace

std::unique_ptr<IDownloadProgressWindow> TDialogs::CreateProgressWindow(TDownloadFileData *)
{
    return std::make_unique<TNoProgressWindow>();
}

std::unique_ptr<IDownloadCompleteWindow> TDialogs::CreateDownloadCompleteWindow(TDownloadFileData *)
{
    return std::make_unique<TNoDownloadCompleteWindow>();
}

std::unique_ptr<ILoginWindow> TDialogs::CreateLoginWindow(TDownloadFileData *, bool)
{
    return std::make_unique<TNoLoginWindow>();
}

// TODO: the client-certificate window.
int TDialogs::ExecuteCertificateDialog(const QString &, QString &, QString &)
{
    return 2;
}

// TODO: the ZIP contents window.
int TDialogs::ExecuteZipFilesDialog(TDownloadFileData *)
{
    return 2;
}

int TDialogs::ExecuteFileInfoProperties(TDownloadFileData *record, const QString &proposedName)
{
    TFileInfoForm form;
    return form.Execute(TAddRequest{.DownloadData = record, .FileName = proposedName});
}

// TODO: the connection-type window; Cancel keeps the factory connection type.
TConnectionTypeChoice TDialogs::ExecuteConnectionTypeDialog(const QStringList &, const QString &)
{
    return TConnectionTypeChoice();
}

QString TDialogs::ChooseFolder(const QString &prompt, const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), prompt, startFolder);
}

// TODO: refresh the site list of the open options window.
void TDialogs::RefreshSiteList()
{
}
