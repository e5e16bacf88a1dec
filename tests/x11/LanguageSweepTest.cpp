// The running program switched through its shipped languages in the View menu, with a finished, a paused and
// a failed download, the history view and the site explorer open: every text its windows hold is in the
// language in use. Each language leaves pictures of the main window, the failed download's progress window
// and the settings' Connection page under the build folder.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "PeerServer.h"
#include "SettingsPages.h"
#include "WindowScreenshots.h"
#include "dialogs/AboutF.h"
#include "dialogs/ConnectionTypeF.h"
#include "dialogs/DownloadProgressF.h"
#include "dialogs/OptionsF.h"
#include "dialogs/OptionsPages.h"
#include "dialogs/ReportF.h"
#include "downloads/MyNodes.h"
#include "foundation/Language.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/LogRows.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/WindowCommands.h"
#include "siteexplorer/SiteExplorerF.h"
#include "widgets/ActionTexts.h"
#include "widgets/DownloadRows.h"

namespace {

constexpr int sweepBoundMs = 120000;

// English words that, shown in another language, are a text left in English: the rows' states, the lists'
// headers, the history's caption, the explorer's status. A text that is translated later adds its words
// here; a word that a language's own file writes too is not held against that language.
const QStringList englishOnlyWords = {
    QStringLiteral("Completed"), QStringLiteral("Paused"),   QStringLiteral("Error"),
    QStringLiteral("Size"),      QStringLiteral("Speed"),    QStringLiteral("History"),
    QStringLiteral("Folders"),   QStringLiteral("Files"),    QStringLiteral("Total"),
    QStringLiteral("try"),       QStringLiteral("Errorcode"), QStringLiteral("refused"),
    QStringLiteral("Header"),    QStringLiteral("recognized"), QStringLiteral("found"),
    QStringLiteral("Programs"),  QStringLiteral("Archives"), QStringLiteral("Music"),
    QStringLiteral("Video"),     QStringLiteral("DSL"),      QStringLiteral("cable"),
    QStringLiteral("Kbit"),      QStringLiteral("Mbit"),     QStringLiteral("Yes"),
    QStringLiteral("KB"),        QStringLiteral("MB"),       QStringLiteral("Jan"),
    QStringLiteral("Feb"),       QStringLiteral("Mar"),      QStringLiteral("Apr"),
    QStringLiteral("May"),       QStringLiteral("Jun"),      QStringLiteral("Jul"),
    QStringLiteral("Aug"),       QStringLiteral("Sep"),      QStringLiteral("Oct"),
    QStringLiteral("Nov"),       QStringLiteral("Dec"),
};

const QStringList sweptLanguages = {QStringLiteral("German"), QStringLiteral("Russian"),
                                    QStringLiteral("Ukrainian"), QStringLiteral("English")};

QString shippedLanguageFile(const QString &language)
{
    return QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/") + language + QStringLiteral(".lng");
}

// The words of a text: its runs of letters, an access letter's "&" dropped.
QSet<QString> wordsOf(QString text)
{
    static const QRegularExpression word(QStringLiteral("\\p{L}+"));
    text.remove(u'&');
    QSet<QString> words;
    for (const QRegularExpressionMatch &match : word.globalMatch(text))
        words.insert(match.captured(0));
    return words;
}

// Every word the language's file writes.
QSet<QString> vocabularyOf(const QString &language)
{
    QFile file(shippedLanguageFile(language));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> words;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n'))
        if (const qsizetype equals = line.indexOf(u'='); equals > 0)
            words.unite(wordsOf(line.mid(equals + 1)));
    return words;
}

// The words that belong to another language than language: those only another shipped language's file
// writes (English shares too many words with German for that, so its own are listed above), and the listed
// English ones.
QSet<QString> foreignWords(const QString &language)
{
    const QSet<QString> own = vocabularyOf(language);
    const QSet<QString> english = vocabularyOf(QStringLiteral("English"));
    QSet<QString> foreign;
    for (const QString &other : sweptLanguages)
        if (other != language && other != QStringLiteral("English"))
            foreign.unite(vocabularyOf(other).subtract(own).subtract(english));
    if (language != QStringLiteral("English"))
        for (const QString &word : englishOnlyWords)
            if (!own.contains(word))
                foreign.insert(word);
    return foreign;
}

// One text a window holds, and where.
struct TShownText
{
    QString Where;
    QString Text;
};

void addModelTexts(const QAbstractItemModel &model, const QModelIndex &parent, const QString &where,
                   QList<TShownText> &texts)
{
    for (int row = 0; row < model.rowCount(parent); ++row)
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex cell = model.index(row, column, parent);
            for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                texts.append({where, cell.data(role).toString()});
            if (column == 0)
                addModelTexts(model, cell, where, texts);
        }
}

// A tool button that shows its picture alone keeps a caption no one sees.
bool showsIconOnly(const QAbstractButton &button)
{
    const auto *tool = qobject_cast<const QToolButton *>(&button);
    return tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly;
}

// The texts of the window and its visible parts: titles, captions, hints, tabs, the lists' cells and headers.
QList<TShownText> windowTexts(const QWidget &window)
{
    QList<TShownText> texts = {{QStringLiteral("title"), window.windowTitle()}};
    QSet<const QAbstractItemModel *> models;
    for (const QWidget *part : window.findChildren<QWidget *>()) {
        if (!part->isVisibleTo(&window))
            continue;
        const QString where = part->objectName().isEmpty()
                                  ? QString::fromLatin1(part->metaObject()->className())
                                  : part->objectName();
        texts.append({where, part->toolTip()});
        if (auto *label = qobject_cast<const QLabel *>(part))
            texts.append({where, label->text()});
        else if (auto *button = qobject_cast<const QAbstractButton *>(part);
                 button && !showsIconOnly(*button))
            texts.append({where, button->text()});
        else if (auto *group = qobject_cast<const QGroupBox *>(part))
            texts.append({where, group->title()});
        else if (auto *edit = qobject_cast<const QLineEdit *>(part))
            texts.append({where, edit->placeholderText()});
        else if (auto *tabs = qobject_cast<const QTabBar *>(part))
            for (int tab = 0; tab < tabs->count(); ++tab)
                texts.append({where, tabs->tabText(tab)});
        else if (auto *box = qobject_cast<const QComboBox *>(part))
            for (int item = 0; item < box->count(); ++item)
                texts.append({where, box->itemText(item)});
        else if (auto *view = qobject_cast<const QAbstractItemView *>(part);
                 view && view->model() && !models.contains(view->model())) {
            models.insert(view->model());
            for (int column = 0; column < view->model()->columnCount(); ++column)
                texts.append({where, view->model()->headerData(column, Qt::Horizontal).toString()});
            addModelTexts(*view->model(), {}, where, texts);
        }
    }
    return texts;
}

// The texts of every window the program shows, each named by its class, the main window's status bar
// with the texts it paints.
QList<TShownText> programTexts(const TMainForm &form)
{
    QList<TShownText> texts;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        const QString name = QString::fromLatin1(window->metaObject()->className()) + QStringLiteral(" > ");
        for (const TShownText &shown : windowTexts(*window))
            texts.append({name + shown.Where, shown.Text});
    }
    const TMainStatusBar &bar = *form.MainStatusBar;
    for (size_t panel = 0; panel < bar.Panels.size(); ++panel) {
        texts.append({QStringLiteral("status panel"), bar.Panels[panel].Text});
        texts.append({QStringLiteral("status panel hint"), bar.StatusPanelHints[panel]});
    }
    return texts;
}

// The texts that hold a foreign word, as "where: text".
QStringList foreignTexts(const QList<TShownText> &texts, const QSet<QString> &foreign)
{
    QStringList found;
    for (const TShownText &shown : texts)
        if (wordsOf(shown.Text).intersects(foreign))
            found.append(shown.Where + QStringLiteral(": ") + shown.Text);
    found.removeDuplicates();
    return found;
}

// The program's own plug-ins in the program folder, readable by the user alone as the loader wants them.
void installShippedPlugins()
{
    const QString plugins = AppContext().ProgramDir + QStringLiteral("Plugins/");
    QDir().mkpath(plugins);
    for (const QString &name : {QStringLiteral("extdownloader.so"), QStringLiteral("videoserv.so")}) {
        QFile::copy(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Plugins/") + name, plugins + name);
        QFile::setPermissions(plugins + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// The program's main window with the shipped languages and the standard skin, its real list of downloads
// and engine; the test runs the ticks itself, so that no tick redraws a text between a switch and the look.
class LanguageSweep : public ::testing::Test
{
protected:
    LanguageSweep()
        : created({}, {}, false, nullptr,
                  [](TMainFormParts &parts) {
                      useRealDownloadList(parts);
                      const QString program = AppContext().ProgramDir;
                      QDir().mkpath(program + QStringLiteral("Skins"));
                      QFile::copy(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Skins/Standard.skn"),
                                  program + QStringLiteral("Skins/Standard.skn"));
                      for (const QString &language : sweptLanguages)
                          QFile::copy(shippedLanguageFile(language), program + QStringLiteral("Languages/") +
                                                                         language + QStringLiteral(".lng"));
                      installShippedPlugins();
                  }),
          form(created.form())
    {
        form.Timer->blockSignals(true);
        TProgrammOptions &options = form.Options();
        options.IShowInfoWhenError = false;
        options.ShowDownloadCompleteDialog = false;
        options.IShowProgressWindowOnBegin = false;
        options.BaloonTrayDownloadComplete = false;
        options.BaloonTrayDownloadError = false;
        options.MaxNumberRestartAttempt = 1;
        options.AttemptPause = 0;
        form.show();
    }

    void tick()
    {
        waitUntil([] { return false; }, TMainForm::DesignedTimerInterval);
        form.TimerTimer();
    }

    TDownloadFileData &add(const QString &url, bool paused)
    {
        TNewDownload download;
        download.URL = url;
        download.SaveDir = created.folders.root() + QStringLiteral("saved/");
        download.AddPaused = paused;
        form.DownloadList->AddDownload(download);
        return *form.DownloadList->Items.back();
    }

    void chooseLanguage(const QString &language)
    {
        for (QAction *item : form.LanguageMenu->LanguageMenuItem->actions())
            if (item->data().toString() == language)
                item->trigger();
        ASSERT_EQ(form.ProgrammOptions->Language, language);
    }

    // The settings at their Connection page: its texts, and its picture.
    QList<TShownText> connectionPageTexts(const QString &shotName)
    {
        TOptionsForm window(form, form, &form);
        QList<TShownText> texts;
        QTimer::singleShot(0, &window, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            texts = windowTexts(window);
            keepScreenshot(window, shotName);
            window.CancelSpeedButton->click();
        });
        window.Execute(*form.ProgrammOptions, optionsPageNamed("ConnectionTabSheet"));
        return texts;
    }

    CreatedForm created;
    TMainForm &form;
};

} // namespace

TEST_F(LanguageSweep, EveryWindowShowsOnlyTheLanguageInUse)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    web.writeDocument(QStringLiteral("finished.bin"), QByteArray(64 * 1024, 'f'));
    PeerServer ftp(PeerServer::Vsftpd);
    ASSERT_TRUE(ftp.started());
    ftp.writeDocument(QStringLiteral("pub/listed.bin"), QByteArray(4096, 'l'));
    ftp.writeDocument(QStringLiteral("pub/folder/inner.txt"), "inner");
    const QString site = QStringLiteral("http://127.0.0.1:%1/").arg(web.port());
    const QStringList dataNames = {site,
                                   QStringLiteral("finished.bin"),
                                   QStringLiteral("missing.bin"),
                                   QStringLiteral("later.bin"),
                                   QStringLiteral("ftp://pub/listed.bin"),
                                   QStringLiteral("folder")};
    TDownloadFileData &finished = add(site + QStringLiteral("finished.bin"), false);
    TDownloadFileData &failed = add(site + QStringLiteral("missing.bin"), false);
    add(site + QStringLiteral("later.bin"), true);
    QDeadlineTimer deadline(sweepBoundMs);
    while ((finished.State != StateDownloaded || failed.State != StateError) && !deadline.hasExpired())
        tick();
    ASSERT_EQ(finished.State, StateDownloaded);
    ASSERT_EQ(failed.State, StateError);
    failed.ShowProgressWindow(false);
    auto *progress = dynamic_cast<TDownloadProgressForm *>(failed.ProgressForm.get());
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(progress));

    form.Explorer->FTPExplorerAction->trigger();
    TSiteExplorerForm *explorer = TSiteExplorerForm::Open();
    ASSERT_NE(explorer, nullptr);
    explorer->OpenURL(QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(ftp.port()), {}, {});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !explorer->ListView->findItems(QStringLiteral("listed.bin"), Qt::MatchExactly).isEmpty();
        },
        sweepBoundMs));

    // The download list first, then the history, each through every language.
    for (const qint32 node : {TReservedNodeID::DefaultCategory, TReservedNodeID::History}) {
        form.CategoryView->SelectCategoryNode(node);
        ASSERT_EQ(form.DownloadView->DownloadRows->rowCount(), node == TReservedNodeID::History ? 1 : 3);
        const QString view =
            node == TReservedNodeID::History ? QStringLiteral("history") : QStringLiteral("list");
        for (const QString &language : sweptLanguages) {
            SCOPED_TRACE((view + u' ' + language).toStdString());
            chooseLanguage(language);
            // The addresses and names of the test's own files are in no language.
            const QSet<QString> foreign = foreignWords(language).subtract(wordsOf(dataNames.join(u' ')));
            const QString shot = QStringLiteral("language-sweep-%1-%2").arg(language.toLower(), view);
            EXPECT_EQ(foreignTexts(programTexts(form), foreign), QStringList());
            keepScreenshot(form, shot);
            if (node == TReservedNodeID::History)
                continue;
            keepScreenshot(*progress, shot + QStringLiteral("-failed-progress"));
            EXPECT_EQ(foreignTexts(connectionPageTexts(shot + QStringLiteral("-connection")), foreign),
                      QStringList())
                << "settings";
        }
    }
}

namespace {

// English words of the windows below, held against a language whose own file does not write them: the
// about and report windows, the first start's window, the hot keys' names and the shipped plug-ins.
const QStringList laterTranslatedWords = {
    QStringLiteral("developers"), QStringLiteral("Built"),      QStringLiteral("Bug"),
    QStringLiteral("report"),     QStringLiteral("Dear"),       QStringLiteral("Attach"),
    QStringLiteral("Next"),       QStringLiteral("Include"),    QStringLiteral("Select"),
    QStringLiteral("Language"),   QStringLiteral("Shift"),      QStringLiteral("Ctrl"),
    QStringLiteral("External"),   QStringLiteral("downloader"), QStringLiteral("torrents"),
    QStringLiteral("services"),   QStringLiteral("English"),    QStringLiteral("German"),
    QStringLiteral("Russian"),    QStringLiteral("Ukrainian"),
};

// A single letter is no word of a language here: the hot keys' letters, the "E" of "E-mail".
QSet<QString> laterForeignWords(const QString &language)
{
    QSet<QString> foreign = foreignWords(language);
    if (language != QStringLiteral("English"))
        for (const QString &word : laterTranslatedWords)
            foreign.insert(word);
    foreign.subtract(vocabularyOf(language));
    foreign.removeIf([](const QString &word) { return word.size() < 2; });
    return foreign;
}

// The items of menu that Alt cannot reach: shown, not separators, without an access letter.
QStringList itemsWithoutLetter(const QMenu &menu)
{
    QStringList found;
    for (const QAction *item : menu.actions())
        if (item->isVisible() && !item->isSeparator() && TActionTexts::AccessLetter(item->text()).isNull())
            found.append(item->text());
    return found;
}

QList<TShownText> menuTexts(const QMenu &menu, const QString &where)
{
    QList<TShownText> texts = {{where, menu.title()}};
    for (const QAction *item : menu.actions())
        if (item->isVisible())
            texts.append({where, item->text()});
    return texts;
}

// The settings window at the named page, its texts with those prepare adds, and its picture.
QList<TShownText> settingsPageTexts(TMainForm &form, const char *page, const QString &shotName,
                                    const std::function<void(TOptionsForm &, QList<TShownText> &)> &prepare)
{
    const int index = optionsPageNamed(page);
    TOptionsForm window(form, form, &form);
    QList<TShownText> texts;
    QTimer::singleShot(0, &window, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        prepare(window, texts);
        texts += windowTexts(window);
        keepScreenshot(window, shotName);
        window.CancelSpeedButton->click();
    });
    window.Execute(*form.ProgrammOptions, index);
    return texts;
}

} // namespace

// The about window, the problem report, the first start's window, the plug-ins and hot keys of the
// settings and the menus of the tree and of a progress window, through every language: only its words,
// every language named in itself, a letter for every menu item, the report over the main window.
TEST_F(LanguageSweep, TheSmallWindowsMenusPlugInsAndHotKeysShowOnlyTheLanguageInUse)
{
    TDownloadFileData &paused = add(QStringLiteral("http://127.0.0.1:9/later.bin"), true);
    paused.ShowProgressWindow(false);
    auto *progress = dynamic_cast<TDownloadProgressForm *>(paused.ProgressForm.get());
    ASSERT_NE(progress, nullptr);
    TReportForm &report = *form.WindowCommands->ReportForm;
    // In the order of their files, as the View menu lists them.
    const QStringList ownNames = {QStringLiteral("English"), QStringLiteral("Deutsch"), QStringLiteral("Русский"),
                                  QStringLiteral("Українська")};
    for (const QString &language : sweptLanguages) {
        SCOPED_TRACE(language.toStdString());
        chooseLanguage(language);
        const QString shot = QStringLiteral("language-sweep-%1-").arg(language.toLower());
        // The languages' own names are in their languages.
        QList<TShownText> texts = {{QStringLiteral("View menu"), form.LanguageMenu->LanguageMenuItem->title()}};

        QString aboutTitle;
        QTimer::singleShot(0, &form, [&] {
            auto *about = qobject_cast<TAboutForm *>(QApplication::activeModalWidget());
            ASSERT_NE(about, nullptr);
            aboutTitle = about->windowTitle();
            texts += windowTexts(*about);
            texts.append({QStringLiteral("AuthorsMemo"), about->AuthorsMemo->toPlainText()});
            keepScreenshot(*about, shot + QStringLiteral("about"));
            about->OkBitBtn->click();
        });
        form.WindowCommands->AboutAction->trigger();
        EXPECT_FALSE(aboutTitle.isEmpty() || aboutTitle.endsWith(u'.') || aboutTitle.endsWith(u'\u2026'))
            << aboutTitle.toStdString();

        form.WindowCommands->BugReportAction->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
        texts += windowTexts(report);
        texts.append({QStringLiteral("MessageMemo"), report.MessageMemo->toPlainText()});
        EXPECT_TRUE(form.frameGeometry().contains(report.frameGeometry().center()))
            << "the report stands over the main window";
        keepScreenshot(report, shot + QStringLiteral("report"));
        report.close();

        QStringList languageNames;
        QTimer::singleShot(0, &form, [&] {
            auto *first = qobject_cast<TConnectionTypeForm *>(QApplication::activeModalWidget());
            ASSERT_NE(first, nullptr);
            for (const TShownText &shown : windowTexts(*first))
                if (shown.Where != QStringLiteral("LanguageComboBox"))
                    texts.append(shown);
            for (int item = 0; item < first->LanguageComboBox->count(); ++item)
                languageNames.append(first->LanguageComboBox->itemText(item));
            keepScreenshot(*first, shot + QStringLiteral("first-start"));
            first->OkSpeedButton->click();
        });
        QStringList types;
        for (const TConnectionType &type : form.ProgrammOptions->ConnectionTypes)
            types.append(type.Name);
        TConnectionTypeForm(form).Execute(types, language);
        EXPECT_EQ(languageNames, ownNames);

        texts += settingsPageTexts(form, "PlugInsTabSheet", shot + QStringLiteral("plugins"),
                                   [](TOptionsForm &window, QList<TShownText> &more) {
                                       auto *list = window.findChild<QTreeWidget *>(QStringLiteral("PluginsListView"));
                                       ASSERT_EQ(list->topLevelItemCount(), 2);
                                       list->setCurrentItem(list->topLevelItem(0));
                                       window.PluginHomePageActionUpdate();
                                       more.append({QStringLiteral("PlugInInfoMemo"),
                                                    window.findChild<QPlainTextEdit *>(QStringLiteral("PlugInInfoMemo"))
                                                        ->toPlainText()});
                                   });
        texts += settingsPageTexts(form, "HotKeysTabSheet", shot + QStringLiteral("hot-keys"),
                                   [](TOptionsForm &, QList<TShownText> &) {});

        emit form.CategoryView->TreeView->customContextMenuRequested(QPoint(4, 4));
        QMenu &treeMenu = *form.CategoryView->TreeViewPopupMenu;
        EXPECT_EQ(itemsWithoutLetter(treeMenu), QStringList()) << "the tree's menu";
        texts += menuTexts(treeMenu, QStringLiteral("tree menu"));
        treeMenu.close();
        emit progress->AdditionalPopupMenu->aboutToShow();
        EXPECT_EQ(itemsWithoutLetter(*progress->AdditionalPopupMenu), QStringList()) << "More";
        texts += menuTexts(*progress->AdditionalPopupMenu, QStringLiteral("More menu"));

        EXPECT_EQ(foreignTexts(texts, laterForeignWords(language).subtract(wordsOf(QStringLiteral("later.bin")))),
                  QStringList());
    }
}

// Speeds, the log's times and the scheduler's date, each through every language.
namespace {

TLanguage shippedTexts(const QString &language)
{
    TLanguage texts;
    texts.LoadFromFile(shippedLanguageFile(language));
    return texts;
}

// A speed as the language writes it: its speed template around an amount in its units, or in its bytes.
QRegularExpression speedAsWritten(const QString &language, bool inBytes)
{
    const TLanguage texts = shippedTexts(language);
    QStringList units;
    for (const int id : inBytes ? QList<int>{13072} : QList<int>{13540, 13541, 13542})
        units.append(QRegularExpression::escape(texts.GetText(TLanguageSection::GeneralMessages, id)));
    const QStringList around = texts.GetText(TLanguageSection::MainForm, 12035).split(QStringLiteral("%1"));
    return QRegularExpression(u'^' + QRegularExpression::escape(around.value(0)) +
                              QStringLiteral("\\d[\\d.,\\s]* (?:") + units.join(u'|') + u')' +
                              QRegularExpression::escape(around.value(1)) + u'$');
}

// The names of months and weekdays a calendar shows in English, held against another language unless its
// own file writes them too.
QSet<QString> englishCalendarWords(const QString &language)
{
    if (language == QStringLiteral("English"))
        return {};
    const QLocale english(QLocale::English);
    QSet<QString> words;
    for (int month = 1; month <= 12; ++month)
        words.unite(wordsOf(english.standaloneMonthName(month) + u' ' + english.monthName(month)));
    for (int day = 1; day <= 7; ++day)
        words.unite(wordsOf(english.dayName(day, QLocale::ShortFormat)));
    return words.subtract(vocabularyOf(language));
}

// The scheduler's date as its field writes it, and its calendar's month and weekday names.
QList<TShownText> datePickerTexts(const QDateEdit &picker)
{
    QList<TShownText> texts = {{QStringLiteral("date"), picker.text()}};
    const QCalendarWidget *calendar = picker.calendarWidget();
    for (const QToolButton *button : calendar->findChildren<QToolButton *>())
        texts.append({QStringLiteral("calendar"), button->text()});
    for (const QAbstractItemView *view : calendar->findChildren<QAbstractItemView *>())
        addModelTexts(*view->model(), {}, QStringLiteral("calendar"), texts);
    return texts;
}

} // namespace

// The list, the progress window and the status bar write a running download's speed alike, in the words of
// the language in use, in sizes and in bytes.
TEST_F(LanguageSweep, EverySpeedShownReadsAsTheLanguageWritesIt)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    web.writeDocument(QStringLiteral("long.bin"), QByteArray(32 * 1024 * 1024, 'l'));
    TDownloadFileData &running = add(QStringLiteral("http://127.0.0.1:%1/slow/long.bin").arg(web.port()), false);
    QDeadlineTimer deadline(sweepBoundMs);
    const auto tickUntilMoving = [&] {
        do
            tick();
        while (running.Speed <= 0 && !deadline.hasExpired());
        ASSERT_GT(running.Speed, 0);
    };
    tickUntilMoving();
    running.ShowProgressWindow(false);
    auto *progress = dynamic_cast<TDownloadProgressForm *>(running.ProgressForm.get());
    ASSERT_NE(progress, nullptr);
    const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
    const int speedColumn = int(rows.Columns().indexOf(ColumnSpeed));
    for (const QString &language : sweptLanguages)
        for (const bool inBytes : {false, true}) {
            SCOPED_TRACE((language + (inBytes ? QStringLiteral(" in bytes") : QString())).toStdString());
            form.Options().IUseByteSizes = inBytes;
            chooseLanguage(language);
            tickUntilMoving();
            const QRegularExpression asWritten = speedAsWritten(language, inBytes);
            for (const TShownText &shown : {TShownText{QStringLiteral("list"), rows.index(0, speedColumn).data().toString()},
                                            TShownText{QStringLiteral("progress"), progress->SpeedLabel->text()},
                                            TShownText{QStringLiteral("status bar"), form.MainStatusBar->Panels[6].Text}})
                EXPECT_TRUE(asWritten.match(shown.Text).hasMatch())
                    << shown.Where.toStdString() << ": " << shown.Text.toStdString();
            if (!inBytes) {
                const QString shot = QStringLiteral("language-sweep-%1-speed").arg(language.toLower());
                keepScreenshot(form, shot);
                keepScreenshot(*progress, shot + QStringLiteral("-progress"));
            }
        }
    form.Options().IUseByteSizes = false;
}

// The log panel writes its times anew at a switch, with the months of the language chosen.
TEST_F(LanguageSweep, TheShownLogTakesTheMonthsOfEachLanguageAtTheSwitch)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    web.writeDocument(QStringLiteral("finished.bin"), QByteArray(64 * 1024, 'f'));
    TDownloadFileData &finished = add(QStringLiteral("http://127.0.0.1:%1/finished.bin").arg(web.port()), false);
    QDeadlineTimer deadline(sweepBoundMs);
    while (finished.State != StateDownloaded && !deadline.hasExpired())
        tick();
    ASSERT_EQ(finished.State, StateDownloaded);
    form.LogPanel->UseLogAction->setChecked(true);
    form.LogPanel->UseLogActionExecute(false);
    form.DownloadView->ListView->setCurrentIndex(form.DownloadView->DownloadRows->index(0, 0));
    form.LogPanel->FillLogView(-2);
    const TLogRows &rows = *form.LogPanel->LogRows;
    ASSERT_GT(rows.rowCount(), 0);
    for (const QString &language : sweptLanguages) {
        SCOPED_TRACE(language.toStdString());
        chooseLanguage(language);
        QList<TShownText> times;
        for (int row = 0; row < rows.rowCount(); ++row)
            times.append({QStringLiteral("log"), rows.index(row, 1).data().toString()});
        EXPECT_EQ(foreignTexts(times, foreignWords(language)), QStringList());
        keepScreenshot(form, QStringLiteral("language-sweep-%1-log").arg(language.toLower()));
    }
}

// The scheduler's date field and its calendar name months and weekdays in the language in use, and the
// buttons beside the date and the times say what they set.
TEST_F(LanguageSweep, TheSchedulersDateAndItsButtonsSpeakTheLanguageInUse)
{
    for (const QString &language : sweptLanguages) {
        SCOPED_TRACE(language.toStdString());
        chooseLanguage(language);
        TOptionsForm window(form, form, &form);
        QList<TShownText> texts;
        QTimer::singleShot(0, &window, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            texts = windowTexts(window) + datePickerTexts(*window.findChild<QDateEdit *>("DateShPicker"));
            keepScreenshot(window, QStringLiteral("language-sweep-%1-scheduler").arg(language.toLower()));
            window.CancelSpeedButton->click();
        });
        window.Execute(*form.ProgrammOptions, optionsPageNamed("ShedulerTabSheet"));
        EXPECT_EQ(foreignTexts(texts, foreignWords(language).unite(englishCalendarWords(language))), QStringList());
        for (const char *button : {"CurrDateShSpeedButton", "CurrTimeSh1SpeedButton", "CurrTimeSh2SpeedButton"})
            EXPECT_FALSE(window.findChild<QAbstractButton *>(button)->text().isEmpty()) << button;
    }
}

// The plug-ins' file names on the settings' Plug-ins page and the speed graph's tip, through every language:
// each file name shows whole, and the tip keeps every number beside its unit where it wraps.
TEST_F(LanguageSweep, ThePlugInsFileNamesShowWholeAndTheGraphsTipKeepsNumbersWithTheirUnits)
{
    static const QRegularExpression brokenAtBlank(QStringLiteral("\\d (?=\\S)"));
    for (const QString &language : sweptLanguages) {
        SCOPED_TRACE(language.toStdString());
        chooseLanguage(language);
        QStringList cut;
        const QString shot = QStringLiteral("language-sweep-%1-plugin-files").arg(language.toLower());
        settingsPageTexts(form, "PlugInsTabSheet", shot,
                          [&cut](TOptionsForm &window, QList<TShownText> &) {
                              const auto &list = *window.findChild<QTreeWidget *>(QStringLiteral("PluginsListView"));
                              ASSERT_EQ(list.topLevelItemCount(), 2);
                              const int fileColumn = 1;
                              const int wanted =
                                  static_cast<const QAbstractItemView &>(list).sizeHintForColumn(fileColumn);
                              if (wanted > list.columnWidth(fileColumn))
                                  cut.append(QStringLiteral("%1 (%2 > %3)")
                                                 .arg(list.topLevelItem(0)->text(fileColumn))
                                                 .arg(wanted)
                                                 .arg(list.columnWidth(fileColumn)));
                          });
        EXPECT_EQ(cut, QStringList());

        tick();
        const QString tip = form.IndicatorPanel->IndicatorPaintBox->toolTip();
        EXPECT_FALSE(tip.isEmpty());
        EXPECT_FALSE(brokenAtBlank.match(tip).hasMatch()) << tip.toStdString();
    }
}
