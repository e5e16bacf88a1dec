#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

#include "CreatedForm.h"
#include "LogCapture.h"
#include "SecondStartProcess.h"
#include "platform/gui/DesktopEntry.h"

namespace {

using Groups = std::map<QString, std::map<QString, QString>>;

// The string escapes of a value, undone.
QString unescape(const QString &value)
{
    QString text;
    for (qsizetype k = 0; k < value.size(); ++k) {
        if (value[k] != u'\\' || k + 1 == value.size()) {
            text += value[k];
            continue;
        }
        const QChar next = value[++k];
        text += next == u's' ? u' ' : next == u'n' ? u'\n' : next == u't' ? u'\t' : next == u'r' ? u'\r' : next;
    }
    return text;
}

// A desktop entry read back as a desktop reads it: a line is a group header, a comment or one key.
Groups readEntry(const QString &text)
{
    Groups groups;
    QString group;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(u'[') && line.endsWith(u']'))
            group = line.mid(1, line.size() - 2);
        else if (const qsizetype equals = line.indexOf(u'='); equals > 0)
            groups[group][line.left(equals)] = unescape(line.mid(equals + 1));
    }
    return groups;
}

// The arguments of an unescaped Exec value by its quoting rules, "%%" standing for "%".
QStringList execArguments(const QString &exec)
{
    QStringList arguments;
    QString argument;
    bool quoted = false;
    bool started = false;
    for (qsizetype k = 0; k < exec.size(); ++k) {
        const QChar c = exec[k];
        if (quoted && c == u'\\' && k + 1 < exec.size()) {
            argument += exec[++k];
        } else if (c == u'"') {
            quoted = !quoted;
            started = true;
        } else if (c == u' ' && !quoted) {
            if (started)
                arguments.append(argument);
            argument.clear();
            started = false;
        } else {
            argument += c;
            started = true;
        }
    }
    if (started)
        arguments.append(argument);
    for (QString &each : arguments)
        each.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const QString programWithBlankAndPercent = QStringLiteral("/opt/my apps/tar%velo");

} // namespace

TEST(DesktopEntry, EveryValueReadsBackAsItWasGiven)
{
    const QString name = QStringLiteral(" Two\nlines\n[Desktop Action evil]\nExec=rm -rf ~\\n");
    const QStringList exec = {programWithBlankAndPercent, QStringLiteral("-autorun"),
                              QStringLiteral("a\"b$c`d\\e'f"), QStringLiteral("plain"), QString()};
    const TDesktopEntry entry{{{QStringLiteral("Type"), QStringLiteral("Application")}, {QStringLiteral("Name"), name}},
                              exec,
                              {{QStringLiteral("add"), QStringLiteral("Add\nURL"), {QStringLiteral("/usr/bin/tarvelo"),
                                                                                     QStringLiteral("-addurl")}}}};
    const Groups groups = readEntry(DesktopEntryText(entry));
    ASSERT_EQ(groups.size(), 2u);
    const auto &main = groups.at(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(main.size(), 4u);
    EXPECT_EQ(main.at(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(main.at(QStringLiteral("Name")), name);
    EXPECT_EQ(execArguments(main.at(QStringLiteral("Exec"))), exec);
    EXPECT_EQ(main.at(QStringLiteral("Actions")), QStringLiteral("add;"));
    const auto &action = groups.at(QStringLiteral("Desktop Action add"));
    EXPECT_EQ(action.at(QStringLiteral("Name")), QStringLiteral("Add\nURL"));
    EXPECT_EQ(execArguments(action.at(QStringLiteral("Exec"))),
              (QStringList{QStringLiteral("/usr/bin/tarvelo"), QStringLiteral("-addurl")}));
}

TEST(DesktopEntry, WritingTheSameEntryAgainLeavesTheFileUntouched)
{
    TestFolders folders;
    const QString path = folders.root() + QStringLiteral("entry.desktop");
    TDesktopEntry entry{{{QStringLiteral("Name"), QStringLiteral("One")}}, {QStringLiteral("/bin/true")}, {}};
    ASSERT_TRUE(WriteDesktopEntry(path, entry));
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(WriteDesktopEntry(path, entry));
    EXPECT_EQ(QFileInfo(path).lastModified(), past);

    entry.Keys[0].second = QStringLiteral("Two");
    ASSERT_TRUE(WriteDesktopEntry(path, entry));
    EXPECT_NE(QFileInfo(path).lastModified(), past);
    EXPECT_EQ(fileText(path), DesktopEntryText(entry));
}

TEST(Autostart, TheOptionWritesAndRemovesTheEntryAndUninstallRemovesIt)
{
    CreatedForm created;
    TMainForm &form = created.form();
    // The first tick's first-run set-up writes the entry too; it must not run while the second start is
    // awaited.
    form.Timer->stop();
    const QString path = created.folders.configDir() + QStringLiteral("autostart/Tarvelo.desktop");
    ASSERT_EQ(AutostartEntryPath(), path);
    AppContext().ProgramFile = programWithBlankAndPercent;

    form.SetAutorun(true);
    const Groups groups = readEntry(fileText(path));
    ASSERT_EQ(groups.size(), 1u);
    const auto &main = groups.at(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(main.at(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(main.at(QStringLiteral("Name")), QStringLiteral("Tarvelo"));
    EXPECT_EQ(execArguments(main.at(QStringLiteral("Exec"))),
              (QStringList{programWithBlankAndPercent, QStringLiteral("-autorun")}));

    form.SetAutorun(false);
    EXPECT_FALSE(QFile::exists(path));
    form.SetAutorun(false); // nothing to remove is no failure

    form.SetAutorun(true);
    ASSERT_TRUE(QFile::exists(path));
    SecondStart uninstall({QStringLiteral("-uninstall")});
    ASSERT_TRUE(uninstall.endsWith(0));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Autostart, AFolderThatCannotBeWrittenIsLoggedAndChangesNothingElse)
{
    CreatedForm created;
    TMainForm &form = created.form();
    // The first start wrote the entry of the factory setting.
    QDir(created.folders.configDir() + QStringLiteral("autostart")).removeRecursively();
    created.folders.writeFile(QStringLiteral("config/autostart"), "a file in the folder's place");
    const bool launch = form.ProgrammOptions->LaunchOnStartup;
    const QString stored = created.setting(QStringLiteral("LaunchOnStartup"));

    LogCapture log;
    form.SetAutorun(true);
    EXPECT_TRUE(log.contains(QStringLiteral("autostart entry")));
    EXPECT_EQ(fileText(created.folders.configDir() + QStringLiteral("autostart")),
              QStringLiteral("a file in the folder's place"));
    EXPECT_EQ(form.ProgrammOptions->LaunchOnStartup, launch);
    EXPECT_EQ(created.setting(QStringLiteral("LaunchOnStartup")), stored);
}
