/*
 * Starts the real program as child processes in a test's own folders and checks that one of them
 * at a time is the instance. Which process that is gets read from the lock file: a process counts
 * as the instance once the file holds its pid. The tests cover a second start, a killed instance,
 * two simultaneous starts, the state of the folder around the lock, and an orderly end.
 * TestFolders has to be declared before the Program objects, so that the processes are gone before
 * the folders are.
 */
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

#include "EventLoop.h"
#include "TestFolders.h"
#include "XvfbProgram.h"
#include "app/SingleInstance.h"
#include "foundation/Regk4z.h"

namespace {

// The longest wait for one step, 30 seconds. The waits return as soon as their condition holds, so
// the full time is spent only on a failure.
constexpr int processBoundMs = 30000;

// The real program, started with the test's folders on the suite's platform; killed when it goes. Its
// settings are past the first start, whose connection-type question nobody answers here.
class Program
{
public:
    Program()
    {
        // The settings are written only while MaxNumberSections is empty, so a second Program in
        // the same folders leaves alone what the first one may have stored meanwhile.
        TK4ZRegistry settings = AppSettingsStore();
        if (settings.ReadSetting(QStringLiteral("MaxNumberSections")).isEmpty())
            settings.WriteSettings({{QStringLiteral("MaxNumberSections"), QStringLiteral("5")},
                                    {QStringLiteral("ConnectionType"), QStringLiteral("4")}});
        process.start(programPath(), {});
        // processId is 0 until the process has started, and becomesInstance compares the lock with
        // it.
        process.waitForStarted();
    }
    ~Program()
    {
        // The kill gives the program no chance to save or to remove its lock. Waiting afterwards
        // lets the process end before its QProcess is destroyed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    qint64 pid() const { return process.processId(); }
    bool hasEnded() const { return process.state() == QProcess::NotRunning; }
    bool endsWith(int exitCode)
    {
        // waitForFinished returns false for a process that has already ended, so that state is
        // asked first. The exit status counts as well: a killed process is a CrashExit and fails
        // here whatever its exit code.
        if (!hasEnded() && !process.waitForFinished(processBoundMs))
            return false;
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == exitCode;
    }

    QProcess process;
};

qint64 lockHolder()
{
    qint64 pid = 0;
    QString host;
    QString application;
    // Only reads the lock file, without trying to lock. The result is 0 when no lock information
    // can be read, for instance because the file does not exist; a stale file still yields the pid
    // of its dead owner.
    return QLockFile(InstanceLockPath()).getLockInfo(&pid, &host, &application) ? pid : 0;
}

bool becomesInstance(const Program &program)
{
    // Comparing pids, not just looking for the file, keeps a lock left by a killed process from
    // passing for the new one's.
    const qint64 pid = program.pid();
    return waitUntil([&] { return lockHolder() == pid; }, processBoundMs);
}

QString instanceFolder()
{
    return QFileInfo(InstanceLockPath()).absolutePath();
}

} // namespace

TEST(SingleInstance, SecondStartEndsWithZeroAndLeavesTheInstanceRunning)
{
    TestFolders folders;
    Program first;
    ASSERT_TRUE(becomesInstance(first));

    Program second;
    EXPECT_TRUE(second.endsWith(0));
    EXPECT_FALSE(first.hasEnded());
    // The second start must not have taken the lock over on its way out.
    EXPECT_EQ(lockHolder(), first.pid());
}

TEST(SingleInstance, LockOfAKilledInstanceIsTakenOver)
{
    TestFolders folders;
    auto killed = std::make_unique<Program>();
    ASSERT_TRUE(becomesInstance(*killed));
    // kill sends SIGKILL, which the program cannot handle, so its lock file stays behind. The
    // check that the file exists makes sure the next start really meets a stale lock.
    killed->process.kill();
    ASSERT_TRUE(killed->process.waitForFinished(processBoundMs));
    ASSERT_TRUE(QFile::exists(InstanceLockPath()));

    Program next;
    EXPECT_TRUE(becomesInstance(next));
    EXPECT_FALSE(next.hasEnded());
}

TEST(SingleInstance, TwoStartsAtOnceGiveExactlyOneInstance)
{
    TestFolders folders;
    Program one;
    Program two;
    ASSERT_TRUE(waitUntil([&] { return one.hasEnded() || two.hasEnded(); }, processBoundMs));
    // Either process may win the race. If one has ended, two must be the instance, and the other
    // way round; had both ended, the last check would fail.
    Program &ended = one.hasEnded() ? one : two;
    Program &running = one.hasEnded() ? two : one;
    EXPECT_TRUE(ended.endsWith(0));
    EXPECT_TRUE(becomesInstance(running));
    EXPECT_FALSE(running.hasEnded());
}

TEST(SingleInstance, RuntimeFolderThatIsALinkStopsTheProgram)
{
    TestFolders folders;
    const QString target = folders.root() + "elsewhere";
    QDir().mkpath(target);
    ::chmod(QFile::encodeName(target).constData(), 0755);
    // The real folder has to go first, because a link cannot be made under a name that exists.
    QDir(instanceFolder()).removeRecursively();
    ASSERT_TRUE(QFile::link(target, instanceFolder()));

    Program program;
    EXPECT_TRUE(program.endsWith(1));
    EXPECT_TRUE(program.process.readAllStandardError().contains("symbolic link"));
    // The link's target must come through untouched: nothing written into it, and its mode still
    // 0755 instead of being narrowed through the link.
    EXPECT_TRUE(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(fileModeOf(target), 0755u);
}

TEST(SingleInstance, OwnRuntimeFolderWithAWiderModeIsNarrowedAndUsed)
{
    TestFolders folders;
    ::chmod(QFile::encodeName(instanceFolder()).constData(), 0755);
    Program program;
    ASSERT_TRUE(becomesInstance(program));
    // A real folder, unlike a link, is put right: 0755 becomes 0700 and the start goes on.
    EXPECT_EQ(fileModeOf(instanceFolder()), 0700u);
}

TEST(SingleInstance, TerminatedInstanceSavesAndLetsTheNextStartBecomeTheInstance)
{
    TestFolders folders;
    auto terminated = std::make_unique<Program>();
    ASSERT_TRUE(becomesInstance(*terminated));
    TK4ZRegistry settings = AppSettingsStore();
    const QString pid = QString::number(terminated->pid());
    // Holding the lock does not show that the start has got as far as storing its pid, so the test
    // waits for the setting too before it ends the program.
    ASSERT_TRUE(waitUntil([&] { return settings.ReadSetting("ApplicationHandle") == pid; }, processBoundMs));
    const QString listFile = AppContext().DataDir + "lists/default.xml";
    // Removing the list first means that the file found after the end can only have been written
    // since.
    QFile::remove(listFile);
    // terminate sends SIGTERM, which the program can handle; endsWith(0) therefore asks for an
    // orderly exit, not death by the signal.
    terminated->process.terminate();
    EXPECT_TRUE(terminated->endsWith(0));

    EXPECT_TRUE(QFileInfo(listFile).isFile());
    EXPECT_FALSE(settings.ReadSetting("MainFormWidth").isEmpty());
    EXPECT_EQ(settings.ReadSetting("Status"), "");
    EXPECT_EQ(settings.ReadSetting("ApplicationHandle"), "0");
    EXPECT_EQ(lockHolder(), 0);

    Program next;
    EXPECT_TRUE(becomesInstance(next));
}
