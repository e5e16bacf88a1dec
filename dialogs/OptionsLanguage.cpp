/*
 * Puts the current language's texts on the options window. ApplyLanguage sets the title, the
 * dialog buttons and the page names, then applyControlTexts walks the control table for captions,
 * hints and item texts, and applyParticularTexts sets those that depend on options, on the host or
 * on another control. Controls are looked up by their table names and used at once, so they must
 * have been built before.
 */
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeWidget>
#include <cmath>

#include "dialogs/OptionsControls.h"
#include "dialogs/OptionsF.h"
#include "dialogs/OptionsPages.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "widgets/DateCellWidth.h"
#include "widgets/IMainForm.h"

namespace {

QString captionArgument(TCaptionArgument argument)
{
    switch (argument) {
    case TCaptionArgument::ApplicationTitle:
        return AppContext().ApplicationTitle;
    case TCaptionArgument::PortalTitle:
        return PortalSite().PortalTitle;
    case TCaptionArgument::None:
        break;
    }
    return {};
}

// Fills the argument first and adds the blanks last, so they stand around the finished text:
// Padded turns "Save" into " Save ", LeadingBlank into " Save".
QString captionOf(const TOptionControl &control, const QString &text)
{
    const QString filled = control.Argument == TCaptionArgument::None
                               ? text
                               : FormatTemplate(text, captionArgument(control.Argument));
    switch (control.Rule) {
    case TCaptionRule::Padded:
        return u' ' + filled + u' ';
    case TCaptionRule::LeadingBlank:
        return u' ' + filled;
    case TCaptionRule::Plain:
        break;
    }
    return filled;
}

// A button showing an action takes its icon text, which would drop a trailing "...".
void optionsLanguageSetCaption(QObject *object, const QString &caption)
{
    if (auto *action = qobject_cast<QAction *>(object)) {
        action->setText(caption);
        action->setIconText(caption);
    } else if (auto *group = qobject_cast<QGroupBox *>(object)) {
        // A group box has a title and no text property, so the last branch would store a dynamic
        // property that nothing draws.
        group->setTitle(caption);
    } else {
        object->setProperty("text", caption);
    }
}

void optionsLanguageSetHint(QObject *object, const QString &hint)
{
    if (auto *action = qobject_cast<QAction *>(object))
        action->setToolTip(hint);
    else if (auto *widget = qobject_cast<QWidget *>(object))
        widget->setToolTip(hint);
}

// The index is a row in a combo box or list widget, and a column in another item view. A list row
// must exist already; newComboBox and newList make one blank for each language text.
void setItemText(QObject *object, int index, const QString &text)
{
    // QListWidget is itself a QAbstractItemView, so it has to be tested before that class, or its
    // rows would be taken for header columns. A view that has no model yet is left alone.
    if (auto *box = qobject_cast<QComboBox *>(object))
        box->setItemText(index, text);
    else if (auto *list = qobject_cast<QListWidget *>(object))
        list->item(index)->setText(text);
    else if (auto *view = qobject_cast<QAbstractItemView *>(object); view && view->model())
        view->model()->setHeaderData(index, Qt::Horizontal, text);
}

// A menu's caption serves here as a label or button of the window's own, without its access letter.
QString optionsControlText(const IMainForm &mainForm, const TOptionText &text)
{
    const QString caption = mainForm.LanguageText(text.Section, text.Id);
    return text.Section == TLanguageSection::MainMenu ? WithoutMnemonic(caption) : caption;
}

// Qt sizes a date field from its earliest and latest dates, whose months are not the widest of every
// language: the field makes room for the date of its widest month, beside its calendar's arrow.
void optionsLanguageFitPickerToEveryMonth(QDateEdit &picker)
{
    // Dates are formatted with the picker's own locale and format, so both must be set before this
    // runs. The width is rounded up, since dropping a fraction could clip the text.
    const int widest =
        int(std::ceil(WidestMonthTextWidth(QFontMetricsF(picker.font()), [&picker](const QDate &date) {
            return picker.locale().toString(date, picker.displayFormat());
        })));
    // A date field with a calendar popup is drawn as a combo box, so the style is asked how it
    // would divide one.
    QStyleOptionComboBox option;
    option.initFrom(&picker);
    option.editable = true;
    option.frame = picker.hasFrame();
    option.subControls = QStyle::SC_ComboBoxFrame | QStyle::SC_ComboBoxEditField | QStyle::SC_ComboBoxArrow;
    // The 1000 is just a trial width; what counts is the part not given to the edit field. If that
    // field gets 970, arrow and frame need 30, and a widest text of 80 gives a minimum of 80 + 5 +
    // 30 = 115.
    option.rect = QRect(0, 0, 1000, picker.sizeHint().height());
    const int arrowAndFrame =
        option.rect.width() -
        picker.style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &picker)
            .width();
    const int editorMargins = 2 * 2 + 1; // the editor's inset on either side of its text, and its cursor
    picker.setMinimumWidth(widest + editorMargins + arrowAndFrame);
}

// The dates keep the format they were built with, the order of the user's own locale as in the lists;
// their month and weekday names, in the field and its calendar, are the language's.
void optionsLanguageSetPickerLocale(QDateEdit &picker, const QLocale &locale)
{
    const QString format = picker.displayFormat();
    picker.setLocale(locale);
    picker.setDisplayFormat(format);
    if (QCalendarWidget *calendar = picker.calendarWidget())
        calendar->setLocale(locale);
    // Comes last because it measures with the locale and format just set.
    optionsLanguageFitPickerToEveryMonth(picker);
}

} // namespace

void TOptionsForm::ApplyLanguage()
{
    if (!host.CurrentLanguage())
        return;
    setWindowTitle(text(15000));
    OkSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13011));
    ApplySpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13015));
    HelpSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13016));
    CancelSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13014));
    // One index serves the page table, the stacked widget and the tree nodes, so the three must
    // stay in the same order.
    for (int index = 0; index < OptionsPageCount; ++index) {
        QString caption = text(OptionsPages[index].CaptionId);
        if (index == PopularDownloadsOptionsPage)
            caption.replace(QLatin1String("%1"), PortalSite().PortalShortName);
        // applyParticularTexts reads this title back for a label, so the pages are named before it
        // runs.
        OptionsPageControl->widget(index)->setWindowTitle(caption);
        Nodes[index]->setText(0, caption);
    }
    applyControlTexts();
    applyParticularTexts();
}

void TOptionsForm::applyControlTexts()
{
    for (const TOptionControl &control : OptionControls()) {
        QObject *object = findChild<QObject *>(QLatin1String(control.Name));
        if (control.Text.Id != 0)
            optionsLanguageSetCaption(object, captionOf(control, optionsControlText(mainForm, control.Text)));
        if (control.Hint.Id != 0)
            optionsLanguageSetHint(object, mainForm.LanguageText(control.Hint.Section, control.Hint.Id));
        for (size_t index = 0; index < control.TextItems.size(); ++index) {
            const TOptionText &item = control.TextItems[index];
            setItemText(object, int(index), mainForm.LanguageText(item.Section, item.Id));
        }
    }
}

void TOptionsForm::applyParticularTexts()
{
    // An empty box is passed over, as fillOptionLists adds the prompt itself when it fills the
    // list.
    if (TypeSpeedComboBox->count() > 0)
        TypeSpeedComboBox->setItemText(0, connectionTypePrompt());
    applyUserAgentTexts();
    findChild<QPushButton *>(QStringLiteral("CheckForUpdateBitBtn"))->setText(host.UpdateCheckCaption());
    findChild<QLabel *>(QStringLiteral("VideoServLabel2"))
        ->setText(OptionsPageControl->widget(PluginsOptionsPage)->windowTitle());
    findChild<QLabel *>(QStringLiteral("OpenCloseHKLabel"))
        ->setText(WithoutMnemonic(mainForm.LanguageText(TLanguageSection::MainMenu, 11017)) +
                  QStringLiteral(" Tarvelo"));
    const QLocale locale = LanguageLocale(mainForm.Options().Language);
    for (QDateEdit *picker : findChildren<QDateEdit *>())
        optionsLanguageSetPickerLocale(*picker, locale);
    StartShCaption = text(15301);
    StartShCountFormat = text(15330);
    StopShCaption = text(15319);
    ShedulerWhenComboBoxChange(false);
}

QString TOptionsForm::connectionTypePrompt() const
{
    return QStringLiteral("-= ") + text(15058) + QStringLiteral(" =-");
}

// Expects the box as buildControls left it, since items are removed and appended here and not just
// renamed.
void TOptionsForm::applyUserAgentTexts()
{
    UserAgentComboBox->setItemText(0, AppContext().ApplicationTitle);
    UserAgentComboBox->setItemText(NoUserAgentItem, text(15455));
    // Without a system agent its item goes, and what follows it moves up one row; UserAgentItem
    // allows for that when it turns a stored slot into a row.
    if (mainForm.Options().UserAgents[SystemUserAgentItem].isEmpty())
        UserAgentComboBox->removeItem(SystemUserAgentItem);
    else
        UserAgentComboBox->setItemText(SystemUserAgentItem, text(15458));
    // Appended last, so the user's own agent is at count() - 1 whether or not the system item is
    // there; UserAgentItem and UserAgentComboBoxChange find it that way.
    UserAgentComboBox->addItem(text(15449));
}
