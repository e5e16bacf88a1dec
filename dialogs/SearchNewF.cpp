/*
 * Runs a modal search dialog on a history list that belongs to the main window and is held by
 * reference. The widgets are built once and ApplyLanguage fills in their texts; Execute then
 * refreshes the history rows and the logo before each showing. The search button, Enter in the
 * query field and a click on a history link all end in search(), which reads the query and
 * category back from the widgets. A row's number is also its index in the history, so a removal
 * has to redraw the rows.
 */
#include "dialogs/SearchNewF.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "foundation/AppContext.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Language.h"
#include "foundation/PortalSite.h"
#include "foundation/SystemHelpers.h"
#include "widgets/IMainForm.h"
#include "widgets/SearchHistory.h"

namespace {

constexpr int QueryLength = 150;
constexpr int Links = 10;
// The history group's fixed geometry: the links at the left, their remove buttons at ButtonLeft.
constexpr int GroupWidth = 380;
constexpr int ButtonLeft = 350;
constexpr int RowHeight = 22;
constexpr int FirstRowTop = 20;

// The category names by index, as the portal's codes are ordered.
constexpr int CategoryNameIds[] = {30510, 30511, 30517, 30513, 30514, 30512, 30515};

} // namespace

TNewSearchForm::TNewSearchForm(IMainForm &mainForm, QStringList &history, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      History(history), mainForm(mainForm)
{
    setObjectName(QStringLiteral("NewSearchForm"));
    // The widgets must exist before ApplyLanguage, which sets their texts and looks up two labels
    // by name.
    buildForm();
    ApplyLanguage();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp::Contents());
}

void TNewSearchForm::buildForm()
{
    auto *layout = new QVBoxLayout(this);
    auto *query = new QGridLayout;
    SSComboBox = NewNamed<QLineEdit>(this, "SSComboBox");
    SSComboBox->setMaxLength(QueryLength);
    CategoryComboBox = NewNamed<QComboBox>(this, "CategoryComboBox");
    SSSpeedButton = NewDialogButton(this, "SSSpeedButton");
    SSSpeedButton->setDefault(true);
    query->addWidget(NewNamed<QLabel>(this, "QueryLabel"), 0, 0);
    query->addWidget(SSComboBox, 1, 0);
    query->addWidget(NewNamed<QLabel>(this, "CategoryLabel"), 0, 1);
    query->addWidget(CategoryComboBox, 1, 1);
    query->addWidget(SSSpeedButton, 1, 2);
    layout->addLayout(query);

    HistoryGroupBox = NewNamed<QGroupBox>(this, "HistoryGroupBox");
    // Title space, ten rows and a margin: 20 + 10 * 22 + 6 = 246 high. The rows are placed by
    // hand, so no layout enlarges the group for them.
    HistoryGroupBox->setFixedSize(GroupWidth, FirstRowTop + Links * RowHeight + 6);
    for (int position = 0; position < Links; ++position) {
        const QByteArray number = QByteArray::number(position + 1);
        auto *label = NewNamed<QLabel>(HistoryGroupBox, ("Label" + number).constData());
        label->move(8, FirstRowTop + position * RowHeight + 2);
        label->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so eventFilter watches its mouse events.
        label->installEventFilter(this);
        HistoryLabels.append(label);
        auto *remove = NewNamed<QToolButton>(HistoryGroupBox, ("SpeedButton" + number).constData());
        remove->setGeometry(ButtonLeft, FirstRowTop + position * RowHeight, 20, 20);
        remove->setText(QStringLiteral("×"));
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, position] { removeButtonClick(position); });
        RemoveButtons.append(remove);
    }
    layout->addWidget(HistoryGroupBox);

    QKTopImage = NewNamed<QLabel>(this, "QKTopImage");
    QKTopImage->setCursor(Qt::PointingHandCursor);
    QKTopImage->installEventFilter(this);
    layout->addWidget(QKTopImage, 0, Qt::AlignRight);
    // The window follows its layout's size hint, so it adapts to a logo or longer texts, and the
    // user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(SSSpeedButton, &QPushButton::clicked, this, &TNewSearchForm::search);
    connect(SSComboBox, &QLineEdit::returnPressed, this, &TNewSearchForm::search);
}

void TNewSearchForm::ApplyLanguage()
{
    const auto other = [this](int id) { return mainForm.LanguageText(TLanguageSection::OtherForms, id); };
    setWindowTitle(other(30500) + QStringLiteral(" - ") + PortalSite().PortalHost);
    CategoryNames.clear();
    for (const int id : CategoryNameIds)
        CategoryNames.append(other(id));
    // Refilling the box loses the selection, so a language change returns to the first category.
    // The history rows keep the old category names until ShowHistory runs again.
    CategoryComboBox->clear();
    CategoryComboBox->addItems(CategoryNames);
    CategoryComboBox->setCurrentIndex(0);
    SSSpeedButton->setText(other(30522));
    findChild<QLabel *>(QStringLiteral("CategoryLabel"))->setText(other(30520));
    findChild<QLabel *>(QStringLiteral("QueryLabel"))->setText(other(30521));
    HistoryGroupBox->setTitle(u' ' + other(30523) + u' ');
    for (QToolButton *remove : RemoveButtons)
        remove->setToolTip(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13085));
}

int TNewSearchForm::Execute(int category)
{
    // With category 2 selected, Execute(2) keeps the typed query and Execute(3) empties it.
    if (category >= 0 && category != CategoryComboBox->currentIndex()) {
        SSComboBox->clear();
        CategoryComboBox->setCurrentIndex(category);
    }
    ShowHistory();
    showLogo();
    return exec();
}

void TNewSearchForm::ShowHistory()
{
    // A longer link would reach under its remove button: it is cut and hints its whole text.
    const int widest = ButtonLeft - 15;
    for (int position = 0; position < Links; ++position) {
        QLabel *label = HistoryLabels[position];
        const bool present = position < History.size();
        QString text;
        if (present) {
            const QString &entry = History[position];
            // value() gives an empty name for a category outside the list, where indexing would
            // fail.
            text = SearchHistoryQuery(entry) + QStringLiteral("  [") +
                   CategoryNames.value(SearchHistoryCategory(entry)) + u']';
        }
        label->setText(text);
        label->setEnabled(present);
        RemoveButtons[position]->setVisible(present);
        // A label starts at 8 and may be 335 wide, so it ends at 343, short of the button at 350.
        // An uncut text sets an empty hint, which clears one left by an earlier entry.
        const bool cut = label->sizeHint().width() > widest;
        label->resize(cut ? widest : label->sizeHint().width(), label->sizeHint().height());
        label->setToolTip(cut ? text : QString());
    }
}

void TNewSearchForm::search()
{
    mainForm.SearchOnSite(SSComboBox->text().trimmed(), CategoryComboBox->currentIndex());
    accept();
}

void TNewSearchForm::historyLabelClick(int position)
{
    // The labels of empty rows are watched too, so a click there must not index past the list.
    if (position >= History.size())
        return;
    // search() takes its input from the widgets, so both are set first.
    SSComboBox->setText(SearchHistoryQuery(History[position]));
    CategoryComboBox->setCurrentIndex(SearchHistoryCategory(History[position]));
    search();
}

void TNewSearchForm::removeButtonClick(int position)
{
    if (position >= History.size())
        return;
    // This changes the main window's list at once, and cancelling the dialog doesn't bring the
    // entry back. With twelve entries, removing the first moves the former eleventh into the last
    // row.
    History.removeAt(position);
    ShowHistory();
    SaveHistoryFile(AppContext().TempDir, SearchHistoryName, History);
}

void TNewSearchForm::showLogo()
{
    const QString logo = AppContext().ProgramDir + PortalSite().PortalLogoFile;
    // Without a logo file the label keeps the picture it has, if any, and still gets its hint.
    if (!PortalSite().PortalLogoFile.isEmpty() && QFile::exists(logo))
        QKTopImage->setPixmap(QPixmap(logo));
    QKTopImage->setToolTip(PortalSite().PortalHost);
}

bool TNewSearchForm::eventFilter(QObject *watched, QEvent *event)
{
    // The release of a mouse button counts as the click. A watched object that is no history label
    // gives index -1 and starts nothing.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == QKTopImage)
            ShellOpen(this, PortalSite().PortalSiteURL, QString());
        else if (const qsizetype position = HistoryLabels.indexOf(qobject_cast<QLabel *>(watched));
                 position >= 0)
            historyLabelClick(int(position));
    }
    return QDialog::eventFilter(watched, event);
}
