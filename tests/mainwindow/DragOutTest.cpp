#include <QApplication>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"

namespace {

// The program's window, shown and active, whose drags out of the list are noted instead of run.
class DragOut : public ::testing::Test
{
protected:
    DragOut() : form(created.form())
    {
        form.ProgrammOptions->IAddItemToBegin = false;
        form.resize(900, 500);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        form.DownloadView->StartFileDrag = [this](const QList<QUrl> &files) { Drags.append(files); };
    }

    TDownloadFileData &add(quint8 state)
    {
        TDownloadFileData &download = addDownload(form, 1, state);
        download.SaveDir = created.folders.root() + QStringLiteral("dl/");
        return download;
    }
    QPoint rowCentre(const TDownloadFileData &download) const
    {
        const QTreeView &view = *form.DownloadView->ListView;
        return view.visualRect(form.DownloadView->DownloadRows->index(download.RowIndex, 0)).center();
    }
    // A press on the row with modifiers, then moves further than the desktop's drag distance.
    void dragFrom(const TDownloadFileData &download, Qt::KeyboardModifiers modifiers)
    {
        QWidget *viewport = form.DownloadView->ListView->viewport();
        const QPoint start = rowCentre(download);
        QTest::mousePress(viewport, Qt::LeftButton, modifiers, start);
        const QPoint end = start + QPoint(QApplication::startDragDistance() + 5, 0);
        // The view takes the first move as the start of a drag and the next one past the distance as a drag.
        QTest::mouseMove(viewport, start + QPoint(1, 0));
        QTest::mouseMove(viewport, end);
        QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, end);
    }

    CreatedForm created;
    TMainForm &form;
    QList<QList<QUrl>> Drags;
};

} // namespace

TEST_F(DragOut, ACtrlDragOfThreeRowsHandsOutTheOneCompletedFile)
{
    const TDownloadFileData &paused = add(StatePaused);
    TDownloadFileData &done = add(StateDownloaded);
    const TDownloadFileData &failed = add(StateError);
    selectDownloads(form, {&paused, &done, &failed});
    const QList<QUrl> expected{QUrl::fromLocalFile(done.SaveDir + QStringLiteral("file%1.bin").arg(done.ID))};
    EXPECT_EQ(form.DownloadView->DraggedFileURLs(), expected);

    dragFrom(done, Qt::ControlModifier);
    EXPECT_EQ(Drags, QList<QList<QUrl>>{expected});

    // Without a completed download a Ctrl-drag starts nothing.
    Drags.clear();
    selectDownloads(form, {&paused, &failed});
    EXPECT_TRUE(form.DownloadView->DraggedFileURLs().isEmpty());
    dragFrom(paused, Qt::ControlModifier);
    EXPECT_TRUE(Drags.isEmpty());
}
