#pragma once

#include <QDialog>
#include <QList>

#include "mainwindow/OptionsWindow.h"

class IMainForm;
class QAction;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The settings window: a page tree, the page's caption bar and its 22 pages over the program's one
// options object, which it edits in place.
class TOptionsForm final : public QDialog, public IOptionsWindow
{
    Q_OBJECT

public:
    // owner: the window the settings window stands over.
    TOptionsForm(IMainForm &mainForm, IOptionsHost &host, QWidget *owner);

    void Execute(TProgrammOptions &options, int startPage) override;
    // Controls to options, applied and saved; false when a value was refused (the window then stays open).
    bool ApplyOptions();
    void ApplyLanguage();

    void TreeViewChange();
    void OptionsPageControlChange();
    void HelpSpeedButtonClick();
    void OKActionExecute();
    void ApplySpeedButtonClick();
    void CancelSpeedButtonClick();
    // Every plain control's change: there is something to apply.
    void ApplyBtnStateChange();
    // The page shown; -1 before one is.
    int ActivePage() const;

    QTreeWidget *TreeView = nullptr;
    QLabel *CaptionPanel = nullptr;
    QLabel *PanelPaintBox = nullptr;
    QStackedWidget *OptionsPageControl = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;
    QPushButton *ApplySpeedButton = nullptr;
    QPushButton *HelpSpeedButton = nullptr;
    QAction *OKAction = nullptr;
    // The tree's nodes by page index.
    QList<QTreeWidgetItem *> Nodes;

    TProgrammOptions *Options = nullptr;
    qint32 AverageSpeedLimit = 0;
    qint32 AverageMaxSections = 0;
    qint32 SlowSpeedLimit = 0;
    qint32 SlowMaxSections = 0;
    qint32 ShownSpeedMode = 0;
    qint32 LastConnectionTypeIndex = 0;
    int StartPage = -1;
    bool HotKeysChanged = false;
    QString StartShCaption;
    QString StartShCountFormat;
    QString StopShCaption;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Every way of closing passes here.
    void done(int result) override;

private:
    IMainForm &mainForm;
    IOptionsHost &host;

    void buildForm();
    void buildTree();
    void expandFromSetting();
    void selectPage(int page);
    void FormShow();
    void FormClose();
    void LoadOptions();
    void RefreshSiteList();
    QString text(int id) const;
};
