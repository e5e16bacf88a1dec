/*
 * Wires up the input controls of the add and properties window: login, section limit, proxy,
 * comment, name and torrent state, plus the window's shortcut keys. connectFieldHandlers ties
 * signals and event hooks to the handlers, and a key filter on the form and its children passes
 * key presses to FormShortCut first. Many handlers also run when code fills the window, so they
 * read their state back from the controls. An unused field wears a button-coloured look through
 * SetInForceLook, and touching it switches it to the active look.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <functional>

#include "widgets/DialogPickers.h"
#include "widgets/DialogRules.h"
#include "dialogs/FileInfoF.h"
#include "widgets/FormParts.h"
#include "dialogs/SettingBoxes.h"
#include "downloads/DownloadFileData.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/URL.h"
#include "integration/MyDropTarget.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"

namespace {

// Index in PriorityComboBox, picked by Alt+Enter in FormShortCut.
constexpr int highPriorityEntry = 0;
// Stands for "no single proxy": FillProxyCombo then selects no entry at all.
constexpr qint32 keepEachProxyID = -10;
constexpr int proxyOptionsPage = 9;

// The window's own keys reach it before the focused control, which would take Ctrl+C itself.
class ShortCutFilter final : public QObject
{
public:
    // The form is also the QObject parent, so the filter is destroyed with it and the stored
    // pointer never outlives its target.
    explicit ShortCutFilter(TFileInfoForm *form) : QObject(form), form(form) {}

protected:
    // Returning true swallows the key before the focused control sees it. Widgets whose window()
    // is not the form, such as a popup or another dialog, keep their keys.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
            static_cast<QWidget *>(watched)->window() != form)
            return false;
        return form->FormShortCut(*static_cast<QKeyEvent *>(event));
    }

private:
    TFileInfoForm *form;
};

// Judges by colour, not by a stored flag: the box counts as unused while its base colour equals
// the application's button colour.
bool inButtonFaceLook(const QWidget *control)
{
    return control->palette().color(QPalette::Base) == QApplication::palette(control).color(QPalette::Button);
}

void setTextColour(QWidget *control, QPalette::ColorGroup group)
{
    // The colour comes from the application palette, so repeated switching between groups never
    // builds on a colour set here earlier.
    QPalette palette = control->palette();
    palette.setColor(QPalette::Text, QApplication::palette(control).color(group, QPalette::Text));
    control->setPalette(palette);
}

QString fileInfoFieldsClipboardText()
{
    return AppContext().MainWindow ? AppContext().MainWindow->ClipboardText() : QString();
}

// The extension of a file name, with its dot; "" without one.
QString fileInfoFieldsExtensionOf(const QString &name)
{
    // A dot counts only after the last slash: "a.b/c" gives "", "x.tar.gz" gives ".gz". With
    // neither character both searches return -1 and the result is "".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > name.lastIndexOf(u'/') ? name.mid(dot) : QString();
}

// The selected text of the focused combo box, edit box or memo.
QString focusedSelection()
{
    QWidget *focused = QApplication::focusWidget();
    // A combo box that is not editable has no line edit, hence the null check.
    if (const auto *combo = qobject_cast<const QComboBox *>(focused))
        return combo->lineEdit() ? combo->lineEdit()->selectedText() : QString();
    if (const auto *edit = qobject_cast<const QLineEdit *>(focused))
        return edit->selectedText();
    // QTextCursor marks line breaks in a selection with the paragraph separator U+2029, which
    // other programs would not read as a newline.
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(focused))
        return memo->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
    return QString();
}

bool isEnter(const QKeyEvent &key)
{
    // Qt reports the main key as Key_Return and the keypad one as Key_Enter.
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace

// Must run once the child controls exist, because the key filter is installed only on children
// found at that moment. The check boxes use clicked and the proxy box uses activated, which
// setChecked and setCurrentIndex do not emit; code that changes them calls the handler itself.
void TFileInfoForm::connectFieldHandlers()
{
    connect(LoginCheckBox, &QCheckBox::clicked, this, &TFileInfoForm::LoginCheckBoxClick);
    for (QLineEdit *box : {UserEdit, PasswordEdit})
        new EventHook(box, QEvent::MouseButtonPress, [this, box](QEvent *) { UserEditClick(box); });
    connect(UseMaxSectionsCheckBox, &QCheckBox::clicked, this, [this] { UseMaxSectionsCheckBoxClick(true); });
    new EventHook(MaxSectionsComboBox, QEvent::MouseButtonPress,
                  [this](QEvent *) { MaxSectionsComboBoxDropDown(); });
    connect(ProxyServerComboBox, &QComboBox::activated, this, &TFileInfoForm::ProxyServerComboBoxChange);
    new EventHook(ProxyServerComboBox, QEvent::MouseButtonPress,
                  [this](QEvent *) { ProxyServerComboBoxDropDown(); });
    connect(ProxyManagerBitBtn, &QPushButton::clicked, this, &TFileInfoForm::ProxyManagerBitBtnClick);
    connect(CommentEdit, &QPlainTextEdit::textChanged, this, &TFileInfoForm::CommentEditChange);
    // A text edit receives mouse events on its viewport, so this hook sits there, while the focus
    // hooks below belong to the edit itself.
    new EventHook(CommentEdit->viewport(), QEvent::MouseButtonDblClick,
                  [this](QEvent *) { CommentEditDblClick(); });
    new EventHook(CommentEdit, QEvent::FocusIn, [this](QEvent *) { CommentEditEnter(); });
    new EventHook(CommentEdit, QEvent::FocusOut, [this](QEvent *) { CommentEditExit(); });
    connect(NameEdit, &QLineEdit::textChanged, this, &TFileInfoForm::NameEditChange);
    new EventHook(NameEdit, QEvent::MouseButtonDblClick, [this](QEvent *) { NameEditDblClick(); });

    auto *shortCuts = new ShortCutFilter(this);
    installEventFilter(shortCuts);
    // A key press goes to the focused control first, so a filter on the form alone would come too
    // late for keys that control consumes.
    for (QWidget *control : findChildren<QWidget *>())
        control->installEventFilter(shortCuts);
}

// setBox is false when the check box itself caused the change and already shows the right state.
void TFileInfoForm::SetLoginState(bool on, bool setBox)
{
    if (setBox)
        LoginCheckBox->setChecked(on);
    SetInForceLook(UserEdit, on);
    SetInForceLook(PasswordEdit, on);
}

void TFileInfoForm::LoginCheckBoxClick()
{
    SetLoginState(LoginCheckBox->isChecked(), false);
}

// Clicking into an unused empty box means the user wants to log in.
void TFileInfoForm::UserEditClick(QLineEdit *box)
{
    if (inButtonFaceLook(box) && box->text().isEmpty())
        SetLoginState(true, true);
}

// With byUser false the state is loaded first: from the record in properties mode, otherwise as
// "no limit". A limit of 4 checks the box and selects the entry "4"; 0 unchecks it. The look is
// then derived from the check box in both cases.
void TFileInfoForm::UseMaxSectionsCheckBoxClick(bool byUser)
{
    if (!byUser) {
        const qint32 limit = PropertiesMode() ? DownloadData->MaxSections : 0;
        UseMaxSectionsCheckBox->setChecked(limit > 0);
        if (limit > 0)
            MaxSectionsComboBox->setCurrentIndex(MaxSectionsComboBox->findText(QString::number(limit)));
    }
    const bool limited = UseMaxSectionsCheckBox->isChecked();
    SetInForceLook(MaxSectionsComboBox, limited);
    setTextColour(MaxSectionsComboBox, limited ? QPalette::Active : QPalette::Disabled);
    // Unchecked, the box shows the count the options give.
    if (!limited)
        MaxSectionsComboBox->setCurrentIndex(
            MaxSectionsComboBox->findText(QString::number(mainForm.Options().MaxNumberSections)));
}

// Pressing the mouse on the greyed box switches the limit on. setChecked emits no clicked signal,
// so the handler is called by hand.
void TFileInfoForm::MaxSectionsComboBoxDropDown()
{
    if (!UseMaxSectionsCheckBox->isChecked()) {
        UseMaxSectionsCheckBox->setChecked(true);
        UseMaxSectionsCheckBoxClick(true);
    }
}

void TFileInfoForm::FillProxyCombo(qint32 proxyID)
{
    FillProxyBox(ProxyServerComboBox, mainForm);
    // Index -1 leaves the box without a selection, and since setCurrentIndex does not emit
    // activated, the look is refreshed explicitly below.
    ProxyServerComboBox->setCurrentIndex(proxyID == keepEachProxyID ? -1 : ProxyEntryOfID(proxyID));
    ProxyServerComboBoxChange();
}

void TFileInfoForm::ProxyServerComboBoxChange()
{
    ShowProxyEntryLook(ProxyServerComboBox);
}

void TFileInfoForm::ProxyServerComboBoxDropDown()
{
    SetInForceLook(ProxyServerComboBox, true);
}

// The proxy list may change in the options window; the chosen proxy stays chosen while it exists.
void TFileInfoForm::ProxyManagerBitBtnClick()
{
    // Read before the dialog opens, because FillProxyCombo rebuilds the entries and selects by ID,
    // not by the old position.
    const qint32 chosen = chosenProxyID();
    mainForm.ShowOptionsDialog(proxyOptionsPage);
    FillProxyCombo(chosen);
}

// Shows the whole comment as a tool tip once it is wider than the box. The tool tip is removed
// only if it is itself too wide, so a short one set elsewhere survives.
void TFileInfoForm::CommentEditChange()
{
    const QString text = CommentEdit->toPlainText();
    const int room = CommentEdit->viewport()->width();
    const QFontMetrics metrics = CommentEdit->fontMetrics();
    if (metrics.horizontalAdvance(text) > room)
        CommentEdit->setToolTip(text);
    else if (metrics.horizontalAdvance(CommentEdit->toolTip()) > room)
        CommentEdit->setToolTip(QString());
}

void TFileInfoForm::CommentEditDblClick()
{
    // Inserts at the cursor and replaces a selection; the rest of the comment stays.
    CommentEdit->insertPlainText(fileInfoFieldsClipboardText());
}

void TFileInfoForm::CommentEditEnter()
{
    SetInForceLook(CommentEdit, true);
}

void TFileInfoForm::CommentEditExit()
{
    // A comment of blanks alone counts as unused here, though its text is left as it is.
    if (CommentEdit->toPlainText().trimmed().isEmpty())
        SetInForceLook(CommentEdit, false);
}

void TFileInfoForm::CommentDrop(const TMyDragDropInfo &drop)
{
    const QString comment = CommentEdit->toPlainText();
    // Dropped text goes on a line of its own: "a" followed by a drop of "b" gives "a\nb". An empty
    // comment gets no leading newline.
    CommentEdit->setPlainText(comment.isEmpty() ? drop.Text : comment + u'\n' + drop.Text);
    if (!CommentEdit->toPlainText().isEmpty())
        SetInForceLook(CommentEdit, true);
}

// Text already in the box wins. There is no trimming, so even a single space keeps the new text
// out.
void TFileInfoForm::SetCommentIfEmpty(const QString &text)
{
    if (CommentEdit->toPlainText().isEmpty())
        CommentEdit->setPlainText(text);
}

// The first letter typed into the empty box, or a pasted name, gets the extension of the URL's file.
void TFileInfoForm::NameEditChange()
{
    const QString text = NameEdit->text();
    const TURL url(URLComboBox->currentText());
    // LastNameLength is the length before this change, so 0 means the box was empty. The
    // visibility test keeps names filled in before the window is shown from gaining an extension.
    // With a URL ending in x.zip, typing "a" gives "a.zip" with the cursor at 1, ready for the
    // next letter.
    if (isVisible() && LastNameLength == 0 && (text.size() == 1 || text == fileInfoFieldsClipboardText()) &&
        url.Valid) {
        const QString extension = fileInfoFieldsExtensionOf(CleanFileName(url.FileName, true));
        if (!extension.isEmpty()) {
            // Without the blocker setText would call this handler again from within itself.
            const QSignalBlocker blocker(NameEdit);
            NameEdit->setText(text + extension);
            NameEdit->setCursorPosition(int(text.size()));
        }
    }
    // Read from the box, not from text, so that an added extension is counted: 5 for "a.zip".
    LastNameLength = int(NameEdit->text().size());
}

void TFileInfoForm::NameEditDblClick()
{
    const TURL url(URLComboBox->currentText());
    if (!URLComboBox->currentText().isEmpty() && url.Valid)
        NameEdit->setText(CleanFileName(url.FileName, false));
}

// Name controls are set before the early return because they also depend on GroupMode, which can
// change while the torrent state does not.
void TFileInfoForm::SetTorrentMode(bool torrent)
{
    const bool nameUsable = !GroupMode && !torrent;
    NameLabel->setEnabled(nameUsable);
    NameEdit->setEnabled(nameUsable);
    // isEnabledTo ignores whether the page control itself is disabled, as fillCommon leaves it;
    // isEnabled would report false there and spoil the comparison.
    if (MoreTabSheet->isEnabledTo(AdditionalPageControl) == !torrent)
        return;
    for (QWidget *control :
         {static_cast<QWidget *>(LoginCheckBox), static_cast<QWidget *>(UserLabel),
          static_cast<QWidget *>(UserEdit), static_cast<QWidget *>(PasswordLabel),
          static_cast<QWidget *>(PasswordEdit), static_cast<QWidget *>(UseMaxSectionsCheckBox),
          static_cast<QWidget *>(MaxSectionsComboBox)})
        control->setEnabled(!torrent);
    // These two options apply to new downloads only, so leaving torrent mode must not enable them
    // in properties mode.
    for (QCheckBox *box : {UseAutoGetSizeCheckBox, LocalUseZIPCheckBox})
        box->setEnabled(!PropertiesMode() && !torrent);
    for (QWidget *tab : {MirrorsTabSheet, MoreTabSheet}) {
        // A group has no mirrors of its own, torrent or not.
        const bool usable = !torrent && !(GroupMode && tab == MirrorsTabSheet);
        const int index = AdditionalPageControl->indexOf(tab);
        AdditionalPageControl->setTabEnabled(index, usable);
        // Torrents hide the tabs altogether, whereas a group still shows its mirrors tab, greyed.
        AdditionalPageControl->setTabVisible(index, !torrent);
        tab->setEnabled(usable);
    }
    // The page that was open may just have been hidden.
    if (torrent)
        AdditionalPageControl->setCurrentWidget(GeneralTabSheet);
}

// The two texts may differ: Ctrl+Shift+C puts address and comment on the clipboard but passes the
// address alone as ownText.
void TFileInfoForm::copyToClipboard(const QString &text, const QString &ownText)
{
    if (AppContext().MainWindow)
        AppContext().MainWindow->SetClipboardText(text);
    mainForm.SetOwnClipboardText(ownText);
}

// The box stands over the window, which stays in sight.
void TFileInfoForm::editReferer()
{
    // Edits a copy, so the field keeps its value when the query is not confirmed.
    QString referer = RefererEdit->text();
    if (mainForm.Pickers().InputQuery(this, mainForm.LanguageText(TLanguageSection::OtherForms, 30324),
                                      QStringLiteral("Referer:"), referer))
        RefererEdit->setText(referer);
}

// Returns true when the key was used, which makes the filter swallow it. Enter without a modifier
// returns false and takes its normal course.
bool TFileInfoForm::FormShortCut(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = held.testFlag(Qt::ControlModifier);
    const bool shift = held.testFlag(Qt::ShiftModifier);
    const bool alt = held.testFlag(Qt::AltModifier);
    // The user's copy takes the whole address, its password included.
    const QString url = mainURL();
    // Has to come before the plain Ctrl+C test, which does not look at Shift and would catch this
    // combination too.
    if (ctrl && shift && key.key() == Qt::Key_C) {
        const QString comment = CommentEdit->toPlainText();
        copyToClipboard(comment.isEmpty() ? url : url + u' ' + comment, url);
        return true;
    }
    if (ctrl && key.key() == Qt::Key_C) {
        QString copied = focusedSelection();
        // With nothing selected in the focused control, Ctrl+C copies the address instead.
        if (copied.isEmpty())
            copied = url;
        copyToClipboard(copied, copied);
        return true;
    }
    if (ctrl && key.key() == Qt::Key_R) {
        editReferer();
        return true;
    }
    if (!isEnter(key) || PropertiesMode() || !(ctrl || shift || alt))
        return false;
    // Modifiers combine: Alt+Enter confirms with high priority, Ctrl+Enter adds for later,
    // Ctrl+Alt+Enter does both, and Shift+Enter just confirms. The priority must be set before
    // either action runs.
    if (alt)
        PriorityComboBox->setCurrentIndex(highPriorityEntry);
    if (ctrl)
        LaterSpeedButtonClick();
    else
        OKActionExecute();
    return true;
}
