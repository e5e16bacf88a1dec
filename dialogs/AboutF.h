#pragma once

#include <QDialog>
#include <functional>

class IMainForm;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// The main window's commands that the about window's links run; an empty one hides its link.
struct TAboutLinks
{
    std::function<void()> HomePage;
    std::function<void()> Email;
    std::function<void()> TermsOfUse;
};

// The about window: the program's name, version, addresses and credits.
class TAboutForm final : public QDialog
{
    Q_OBJECT

public:
    TAboutForm(IMainForm &mainForm, TAboutLinks links, QWidget *parent = nullptr);

    QLabel *LogoImage = nullptr;
    QLabel *TitleLabel = nullptr;
    QLabel *VerLabel = nullptr;
    QMenu *VerPopupMenu = nullptr;
    QAction *CopyVersion = nullptr;
    QLabel *HomePageLabel = nullptr;
    QLabel *EmailLabel = nullptr;
    QMenu *CopyPopupMenu = nullptr;
    QAction *MenuItem1 = nullptr;
    QPlainTextEdit *AuthorsMemo = nullptr;
    QLabel *CopyrightLabel = nullptr;
    QLabel *TermsLabel = nullptr;
    QPushButton *OkBitBtn = nullptr;

    void CopyVersionClick();
    void MenuItem1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    IMainForm &mainForm;
    TAboutLinks links;

    void buildForm();
    void copyToClipboard(const QString &text);
    QString text(int id) const;
};
