// The add window as the main window's Add command opens it: what it shows is true of the address typed now and
// of the boxes it opens.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "CreatedForm.h"
#include "dialogs/AddWindows.h"
#include "dialogs/FileInfoF.h"
#include "mainwindow/ListCommands.h"

namespace {

constexpr int addWindowBoundMs = 10000;

class AddWindowLooks : public ::testing::Test
{
protected:
    AddWindowLooks() : form(created.form()), window(*form.AddWindows().StartUpWindow) {}

    void openAddWindow()
    {
        QAction &add = *form.ListCommands->AddDownloadAction;
        ASSERT_TRUE(QTest::qWaitFor([&add] { return add.isEnabled(); }, addWindowBoundMs));
        add.trigger();
        ASSERT_TRUE(QTest::qWaitFor([this] { return window.isVisible(); }, addWindowBoundMs));
    }

    CreatedForm created;
    TMainForm &form;
    TFileInfoForm &window;
};

} // namespace

// An address whose type chooses a category makes the category's label blink; the window closed while the label
// is red opens next time with its labels in their own colour.
TEST_F(AddWindowLooks, TheNextAddWindowOpensWithItsLabelsInTheirOwnColourAfterOneClosedMidBlink)
{
    const QString normal = QApplication::palette(window.CategoryLabel).color(QPalette::WindowText).name();
    const auto colour = [](const QLabel *label) { return label->palette().color(QPalette::WindowText).name(); };
    openAddWindow();
    QTest::keyClicks(window.URLComboBox->lineEdit(), QStringLiteral("http://127.0.0.1/setup-2.4.1.zip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return colour(window.CategoryLabel) != normal; }, addWindowBoundMs))
        << "the category label blinks";
    window.close();

    openAddWindow();
    EXPECT_EQ(colour(window.CategoryLabel), normal);
    EXPECT_EQ(colour(window.SaveToLabel), normal);
    window.close();
}

// The box that asks for a mirror's address stands over the add window, which stays in sight while it is open.
TEST_F(AddWindowLooks, TheAddWindowStaysInSightWhileItsMirrorBoxIsOpen)
{
    openAddWindow();
    bool asked = false;
    bool windowShown = false;
    QWidget *owner = nullptr;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            asked = true;
            windowShown = window.isVisible();
            owner = box->parentWidget();
            box->reject();
        }
    });
    watcher.start(10);
    window.AddMirrorAction->trigger();
    watcher.stop();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(windowShown);
    EXPECT_EQ(owner, &window);
    EXPECT_TRUE(window.isVisible());
    window.close();
}

// Every box the add window asks an address in stands over the window, which stays in sight while the box is open:
// the mirror boxes and the referer's (Ctrl+R).
TEST_F(AddWindowLooks, TheAddWindowStaysInSightUnderEachOfItsAddressBoxes)
{
    const struct
    {
        const char *box;
        std::function<void(TFileInfoForm &)> open;
    } cases[] = {
        {"add mirror", [](TFileInfoForm &add) { add.AddMirrorAction->trigger(); }},
        {"referer", [](TFileInfoForm &add) { QTest::keyClick(add.URLComboBox, Qt::Key_R, Qt::ControlModifier); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        openAddWindow();
        std::optional<bool> shownUnderBox;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
                shownUnderBox = window.isVisible() && box->parentWidget() == &window;
                box->reject();
            }
        });
        watcher.start(10);
        c.open(window);
        watcher.stop();
        EXPECT_EQ(shownUnderBox, std::optional(true));
        EXPECT_TRUE(window.isVisible());
        window.close();
    }
}
