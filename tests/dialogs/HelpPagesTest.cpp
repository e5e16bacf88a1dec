#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "widgets/DialogRules.h"
#include "dialogs/OptionsPages.h"

namespace {

const QString shippedHelpDir = QStringLiteral(TARVELO_SOURCE_DIR "/data/help/");
// The English pages, and the Russian ones that the Russian interface reads.
const QStringList shippedHelpSets = {QString(), QStringLiteral("ru/")};

QStringList helpSetPages(const QString &set)
{
    return QDir(shippedHelpDir + set).entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
}

} // namespace

// F1 never lands on the contents in place of the page a window asks for: every settings page in either
// portal set, and each dialog's own page, is shipped in both sets.
TEST(HelpPages, EveryTopicTheWindowsNameHasItsPageInEachSet)
{
    QStringList topics;
    for (int index = -1; index <= OptionsPageCount; ++index)
        for (const bool foreignUI : {false, true})
            topics.append(HelpTopic(OptionsHelpPage(index, foreignUI)));
    // The windows' own tests show which key or button opens these.
    for (const char *page : {"index", "tutorial_category", "tutorial_setexp", "bugreport", "tutorial_ftp",
                             "download_error_code", "download_error_other"})
        topics.append(HelpTopic(QLatin1String(page)));
    topics.removeDuplicates();
    for (const QString &set : shippedHelpSets) {
        QStringList missing;
        for (const QString &topic : topics)
            if (!QFileInfo(shippedHelpDir + set + topic).isFile())
                missing.append(topic);
        EXPECT_EQ(missing, QStringList()) << "set \"" << set.toStdString() << '"';
    }
}

TEST(HelpPages, BothSetsHoldTheSamePagesAndEveryLinkLeadsToAPageOfItsSet)
{
    const QStringList english = helpSetPages(QString());
    EXPECT_EQ(helpSetPages(QStringLiteral("ru/")), english);
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
    for (const QString &set : shippedHelpSets) {
        for (const QString &page : helpSetPages(set)) {
            QFile file(shippedHelpDir + set + page);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QStringList broken;
            for (const QRegularExpressionMatch &match : link.globalMatch(QString::fromUtf8(file.readAll())))
                if (!helpSetPages(set).contains(match.captured(1)))
                    broken.append(match.captured(1));
            EXPECT_EQ(broken, QStringList()) << (set + page).toStdString();
        }
    }
}
