#include <QAction>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "foundation/DateTimeValue.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/MainStatusBar.h"
#include "widgets/DownloadRows.h"

namespace {

// German as a file written before the months' names and the sizes' units were added reads it: the texts
// 13500 to 13542 dropped.
void installOlderGerman()
{
    QFile german(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/German.lng"));
    ASSERT_TRUE(german.open(QIODevice::ReadOnly));
    static const QRegularExpression newer(QStringLiteral("^135[0-4]\\d="));
    QStringList kept;
    for (const QString &line : QString::fromUtf8(german.readAll()).split(u'\n'))
        if (!newer.match(line).hasMatch())
            kept.append(line);
    QFile older(AppContext().ProgramDir + QStringLiteral("Languages/Older.lng"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write(kept.join(u'\n').toUtf8());
}

// Sizes and dates in a known order, whatever the machine's locale.
struct TDatesInTheCLocale
{
    TDatesInTheCLocale() { QLocale::setDefault(QLocale::c()); }
    ~TDatesInTheCLocale() { QLocale::setDefault(saved); }
    QLocale saved;
};

void chooseLanguageInMenu(TMainForm &form, const QString &language)
{
    for (QAction *item : form.LanguageMenu->LanguageMenuItem->actions())
        if (item->data().toString() == language)
            item->trigger();
    ASSERT_EQ(form.ProgrammOptions->Language, language);
}

} // namespace

// The sizes, speeds and dates of the list and the status bar keep their units and months in English
// under a translation that lacks them, rather than a bare number.
TEST(LanguageFallback, ATranslationWithoutTheNewerTextsShowsTheirEnglishOnes)
{
    const TDatesInTheCLocale cLocale;
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &) {
        installShippedLanguages();
        installOlderGerman();
    });
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    TDownloadFileData &download = addDownload(form);
    download.Size = 1536 * 1024;
    download.Date = toDateTimeValue(QDateTime(QDate(2026, 12, 16), QTime(14, 39, 51)));
    form.ProgrammOptions->ListViewColumnVisible[ColumnDateAdded] = true;
    chooseLanguageInMenu(form, QStringLiteral("Older"));
    const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
    const auto cell = [&rows](int column) { return rows.index(0, rows.Columns().indexOf(column)).data().toString(); };
    EXPECT_EQ(cell(ColumnSize), QStringLiteral("1.50 MB"));
    EXPECT_EQ(cell(ColumnDateAdded), QStringLiteral("16 Dec 2026 14:39:51"));
    EXPECT_EQ(form.MainStatusBar->Panels[6].Text, QStringLiteral("0 Bytes/s"));
    chooseLanguageInMenu(form, QStringLiteral("English"));
}
