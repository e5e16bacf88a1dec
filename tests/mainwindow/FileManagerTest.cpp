// Showing a download in the file manager: the desktop's file manager service is asked to select the
// file; without one, the file's folder is opened.
#include <QDBusConnection>
#include <QDesktopServices>
#include <QMutex>
#include <QThread>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "PrivateSessionBus.h"
#include "platform/gui/DesktopLauncher.h"

namespace {

// The file manager service on its own thread: the program waits for its answer on the GUI thread.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> Calls() const
    {
        QMutexLocker lock(&mutex);
        return calls;
    }

public slots:
    void ShowItems(const QStringList &uris, const QString &)
    {
        QMutexLocker lock(&mutex);
        calls.append(uris);
    }

private:
    mutable QMutex mutex;
    QList<QStringList> calls;
};

// Keeps the local addresses the desktop is asked to open instead of opening them.
class OpenedFolders : public QObject
{
    Q_OBJECT

public:
    OpenedFolders() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFolders() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> Opened;

public slots:
    void open(const QUrl &url) { Opened.append(url); }
};

} // namespace

TEST(FileManager, TheFileManagerSelectsTheFileElseItsFolderOpens)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty()) << "dbus-daemon did not start";
    CreatedForm created;
    const QString file = created.folders.writeFile(QStringLiteral("dl/a song & more.mp3"), "x");
    const std::unique_ptr<IDesktopLauncher> launcher = NewDesktopLauncher(bus.Connect(QStringLiteral("program")));
    SetDesktopLauncher(launcher.get());
    OpenedFolders desktop;

    created.form().ShowInExplorer(file);
    EXPECT_EQ(desktop.Opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(file).absolutePath())}) << "no file manager";

    QThread serviceThread;
    FakeFileManager fileManager;
    fileManager.moveToThread(&serviceThread);
    serviceThread.start();
    QDBusConnection service = bus.Connect(QStringLiteral("file-manager"));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    created.form().ShowInExplorer(file);
    service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    serviceThread.quit();
    serviceThread.wait();
    SetDesktopLauncher(nullptr);

    EXPECT_EQ(fileManager.Calls(), QList<QStringList>{{QUrl::fromLocalFile(file).toString()}});
    EXPECT_EQ(desktop.Opened.size(), 1) << "the folder is not opened as well";
}

#include "FileManagerTest.moc"
