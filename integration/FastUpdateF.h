#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QLabel;
class QPushButton;
class TDownloadFileData;
class IMainForm;
class TProgrammOptions;

// The update service's address for this check: the portable address in a portable copy, else entry
// index of "UpdateCheckURLs" (the first when there are fewer). Only https addresses count, since the
// reply steers the portal and the module updates; empty when none is set.
QString UpdateCheckEndpoint(const TProgrammOptions &options, int index);

// The small window shown while a check the user asked for runs. It owns the hidden download that
// fetches the reply; closing the window abandons the check.
class TFastUpdateForm final : public QDialog
{
public:
    // parent: the main window, which the window centres on.
    TFastUpdateForm(IMainForm &form, QWidget *parent);
    ~TFastUpdateForm() override;

    QLabel *InfoLabel = nullptr;
    QPushButton *CancelSpeedButton = nullptr;
    // The running check's reply download; null between checks.
    std::unique_ptr<TDownloadFileData> ReplyDownload;

    void ApplyLanguage();
    // Builds the request, with the module information when asked, and starts fetching the reply.
    void CheckForUpdate(bool withPluginInfo, const QString &info, const QString &need);
    void CancelSpeedButtonClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString buildQuery(bool withPluginInfo, const QString &info, const QString &need);
    void appendCounters(QString &query);
    void retireReplyDownload();

    IMainForm &form;
};
