/*
 * Stands in for the windows and dialogs a download opens, without putting anything on screen. The
 * factory methods log the creation and return a small window object that holds a reference to the
 * same FakeDialogs, so calls on several windows and on the dialogs themselves end up in one list,
 * in the order they were made. The modal dialogs return at once: they log their arguments as
 * received, then answer from public fields the test fills beforehand.
 */
#include "fakes/FakeDialogs.h"

namespace {

// Holds a FakeDialogs rather than the plain CallRecorder the other two windows take, because
// IsForeground reads ForegroundWindow from it. The queries IsVisible, IsForeground and IsIdle
// leave no line, so polling them does not change the call list a test compares.
class FakeProgressWindow final : public IDownloadProgressWindow
{
public:
    explicit FakeProgressWindow(FakeDialogs &calls) : calls(calls) {}

    void Show() override
    {
        visible = true;
        log("Show");
    }
    void Hide() override
    {
        visible = false;
        log("Hide");
    }
    bool IsVisible() const override { return visible; }
    // Compares addresses, so a test has to create the window first and then point ForegroundWindow
    // at it. While that field is null, no window is in the foreground.
    bool IsForeground() const override { return calls.ForegroundWindow == this; }
    // The other window appears in the line as its hex address, or as null.
    void PlaceNear(const IDownloadProgressWindow *other) override { log("PlaceNear", other); }
    void SetFileName(const QString &name) override { log("SetFileName", name); }
    void SetURL(const QString &url) override { log("SetURL", url); }
    void SetInfo(const QString &pathText) override { log("SetInfo", pathText); }
    void SetState(int state, const QString &statusText) override { log("SetState", state, statusText); }
    void SetProgressWithSections(const TDownloadParts &, int speed, qint64 timeSpent, qint64 timeLeft,
                                 qint64 downloaded, qint64 size) override
    {
        // The parts are left out of the line; it holds only the five numbers, speed first and
        // total size last.
        log("SetProgressWithSections", speed, timeSpent, timeLeft, downloaded, size);
    }
    void SetProgress(int speed, qint64 timeSpent, bool flag, qint64 timeLeft, qint64 downloaded,
                     qint64 size) override
    {
        log("SetProgress", speed, timeSpent, flag, timeLeft, downloaded, size);
    }
    void UpdateAllWithSections() override { log("UpdateAllWithSections"); }
    void UpdateAll() override { log("UpdateAll"); }
    void SetResumeSupport(int support) override { log("SetResumeSupport", support); }
    void SetElapsedTime(qint64 seconds) override { log("SetElapsedTime", seconds); }
    void SetComment(const QString &text) override { log("SetComment", text); }
    void PaintSections(bool force) override { log("PaintSections", force); }
    void RotateBanner() override { log("RotateBanner"); }
    void SyncTaskbarProgress() override { log("SyncTaskbarProgress"); }
    void ApplyLanguage() override { log("ApplyLanguage"); }
    void ApplySkin() override { log("ApplySkin"); }
    bool IsIdle() const override { return true; }

private:
    // Adds the window prefix and lets CallRecorder choose the text form of each argument by its
    // type: SetState(3, "Done") becomes "ProgressWindow.SetState(3, Done)". The prefix does not
    // tell windows apart, so with two progress windows open their lines look alike.
    template <typename... Args> void log(const char *name, const Args &...args)
    {
        calls.record(QStringLiteral("ProgressWindow.") + QLatin1String(name), args...);
    }

    FakeDialogs &calls;
    bool visible = false;
};

// Needs only the CallRecorder side of FakeDialogs, since it has no scripted answers to look up.
class FakeDownloadCompleteWindow final : public IDownloadCompleteWindow
{
public:
    explicit FakeDownloadCompleteWindow(CallRecorder &calls) : calls(calls) {}
    void ShowForDownload(const QString &fileName, const QString &path, const QString &url,
                         qint64 size) override
    {
        calls.record(QStringLiteral("DownloadCompleteWindow.ShowForDownload"), fileName, path, url, size);
    }
    void ApplyLanguage() override { calls.record(QStringLiteral("DownloadCompleteWindow.ApplyLanguage")); }
    void ApplySkin() override { calls.record(QStringLiteral("DownloadCompleteWindow.ApplySkin")); }

private:
    CallRecorder &calls;
};

class FakeLoginWindow final : public ILoginWindow
{
public:
    explicit FakeLoginWindow(CallRecorder &calls) : calls(calls) {}
    void ShowForDownload(const QString &message) override
    {
        calls.record(QStringLiteral("LoginWindow.ShowForDownload"), message);
    }
    void ApplyLanguage() override { calls.record(QStringLiteral("LoginWindow.ApplyLanguage")); }
    void ApplySkin() override { calls.record(QStringLiteral("LoginWindow.ApplySkin")); }

private:
    CallRecorder &calls;
};

} // namespace

std::unique_ptr<IDownloadProgressWindow> FakeDialogs::CreateProgressWindow(TDownloadFileData *record)
{
    // The parameter named record hides the inherited method of that name, so the call must go
    // through this. The pointer is logged as an address and not read, so null is accepted here.
    this->record(QStringLiteral("CreateProgressWindow"), record);
    return std::make_unique<FakeProgressWindow>(*this);
}

std::unique_ptr<IDownloadCompleteWindow> FakeDialogs::CreateDownloadCompleteWindow(TDownloadFileData *record)
{
    this->record(QStringLiteral("CreateDownloadCompleteWindow"), record);
    return std::make_unique<FakeDownloadCompleteWindow>(*this);
}

std::unique_ptr<ILoginWindow> FakeDialogs::CreateLoginWindow(TDownloadFileData *record,
                                                             bool ownedBySiteExplorer)
{
    // The owner flag shows up only in this line; the window returned is the same for both values.
    this->record(QStringLiteral("CreateLoginWindow"), record, ownedBySiteExplorer);
    return std::make_unique<FakeLoginWindow>(*this);
}

int FakeDialogs::ExecuteCertificateDialog(const QString &host, QString &certificateFile,
                                          QString &privateKeyFile)
{
    // Logged before the names are replaced, so the line shows what the caller had prefilled. With
    // "a.pem" passed in and CertificateFile set to "b.pem", the line holds a.pem and the caller
    // ends up with b.pem. The replacement does not depend on CertificateAnswer.
    record(QStringLiteral("ExecuteCertificateDialog"), host, certificateFile, privateKeyFile);
    if (!CertificateFile.isEmpty())
        certificateFile = CertificateFile;
    if (!PrivateKeyFile.isEmpty())
        privateKeyFile = PrivateKeyFile;
    return CertificateAnswer;
}

int FakeDialogs::ExecuteFileInfoProperties(TDownloadFileData *record, const QString &proposedName)
{
    this->record(QStringLiteral("ExecuteFileInfoProperties"), record, proposedName);
    // The edit takes a reference, so a null record skips it. It runs whatever FileInfoAnswer is,
    // and its changes stay in the record for every answer.
    if (EditFileInfo && record)
        EditFileInfo(*record);
    return FileInfoAnswer;
}

TConnectionTypeChoice FakeDialogs::ExecuteConnectionTypeDialog(const QStringList &connectionTypeNames,
                                                               const QString &preferredLanguage)
{
    // The list of names is logged in square brackets, which keeps it apart from the language that
    // follows.
    record(QStringLiteral("ExecuteConnectionTypeDialog"), connectionTypeNames, preferredLanguage);
    return ConnectionTypeChoice;
}

QString FakeDialogs::ChooseFolder(const QString &prompt, const QString &startFolder)
{
    record(QStringLiteral("ChooseFolder"), prompt, startFolder);
    // The answer is not used up: every call returns the same folder until the test changes it,
    // unlike ChooseSaveFile.
    return ChosenFolder;
}

QString FakeDialogs::ChooseSaveFile(const QString &proposedPath, const QString &defaultExtension,
                                    const QString &filter)
{
    record(QStringLiteral("ChooseSaveFile"), proposedPath, defaultExtension, filter);
    // Each call uses up one path: with two scripted, the third call returns an empty string. The
    // check comes first because takeFirst needs a non-empty list.
    return ChosenSaveFiles.isEmpty() ? QString() : ChosenSaveFiles.takeFirst();
}
