#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "widgets/HintF.h"
#include "integration/NoticeWindow.h"

class QPixmap;
class TDownloadFileData;
class TImageList;
class IMainForm;

// The tray notices: fills the one notification window for a download's error or warning, a completed
// download or a news text, and carries out what the user clicks in it. Each click acts on the last
// notice shown; the window closes itself after a click on its link, button, header or text. A tray
// balloon that comes while a completed download's notice shows goes into a second window, made on first
// use.
class TMyBaloonHint final : public INoticeWindow
{
public:
    using TWindowMaker = std::function<std::unique_ptr<IHintWindow>()>;
    TMyBaloonHint(IMainForm &form, TWindowMaker newWindow);
    ~TMyBaloonHint() override;

    void Setup(const QString &backgroundFile, const QPixmap &icon, const TImageList *images);
    // The windows' hints and the notice shown, in the texts now in use.
    void ApplyLanguage();

    // A download's notice of kind 0 (error) to 3 (question) while BaloonTrayDownloadError is on; nothing
    // for a download that is not in the list. A "more" link opens moreURL (OpenMoreLink).
    void ShowDownloadNotice(qint32 downloadID, int kind, const QString &text, int flag, const QString &moreText,
                            const QString &moreURL, int displayTimeMs, bool closeWithoutMouseMove);
    // The notice of a completed download while BaloonTrayDownloadComplete is on, placed lower so that a
    // tray balloon can show beside it.
    void ShowCompletedNotice(qint32 downloadID, bool lower);
    // A news text for seconds; a click on it or its button shows the news.
    void ShowTextNotice(const QString &text, int seconds, bool closeWithoutMouseMove);

    bool IsVisible() const override;
    bool IsKind3Visible() const override;
    bool ShowBesideNotice(const QString &title, const QString &text, int iconKind, int seconds) override;
    void WithdrawBesideNotice(const QString &text) override;

    // The click actions.
    void RevealNoticeDownload();
    void SearchNoticeFile();
    // An empty MoreURL opens the what's-new page, an http or https address its page, anything else is a
    // help topic.
    void OpenMoreLink();
    void OpenCompletedFolder();
    void OpenCompletedFile();
    void ShowNewsNode();
    void OpenNoticeOptions();

    // The kind, download and link of the last download notice.
    int Kind = 0;
    qint32 DownloadID = 0;
    QString MoreURL;
    // Where an empty MoreURL leads; an empty page opens nothing.
    QString WhatsNewPage;

private:
    TDownloadFileData *noticeDownload() const;
    const TDownloadFileData *noticeFor(qint32 downloadID, bool optionOn);
    THintNotice downloadNotice(const TDownloadFileData &download, const QString &kindCaption);
    void popup(const THintNotice &notice);
    THintCallback action(void (TMyBaloonHint::*click)());

    IMainForm &form;
    TWindowMaker newWindow;
    std::function<void(IHintWindow &)> setUp;
    std::unique_ptr<IHintWindow> Form;
    std::unique_ptr<IHintWindow> besideForm;
    QString besideText; // of the balloon besideForm showed last
    // Shows the last notice of Form again.
    std::function<void()> showAgain;
    int placement = 0;
};
