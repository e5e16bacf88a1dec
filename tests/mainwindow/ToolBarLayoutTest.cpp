// The toolbar strip's layout: square skin-sized buttons or buttons with captions, the strip 5 pixels higher than
// its buttons, and the speed indicator centred in its box.
#include <algorithm>

#include <QAction>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/Skin.h"

namespace {

// Collects the buttons in the toolbar's order. A separator's widget is no QToolButton, so the cast
// leaves it out and the size checks see buttons only.
QList<QToolButton *> toolButtons(const TMainToolBar &bar)
{
    QList<QToolButton *> buttons;
    for (QAction *action : bar.ToolBar->actions())
        if (auto *button = qobject_cast<QToolButton *>(bar.ToolBar->widgetForAction(action)))
            buttons.append(button);
    return buttons;
}

} // namespace

TEST(ToolBarLayout, CaptionsAreWantedWithTheOptionWhateverTheSkinsToolbarDrawing)
{
    struct Case
    {
        bool option, skinDrawsThemed, wanted;
    };
    // The wanted value equals the option in all four combinations, so the skin's flag must not
    // take part in the answer.
    const Case cases[] = {
        {true, true, true},
        {true, false, true}, // the standard skin's own value
        {false, true, false},
        {false, false, false},
    };
    CreatedForm created;
    TMainForm &form = created.form();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.option << c.skinDrawsThemed);
        form.ProgrammOptions->UseToolButtonCaption = c.option;
        form.Skin->DrawToolbarByWinXP = c.skinDrawsThemed;
        EXPECT_EQ(form.MainToolBar->UseToolButtonCaptions(), c.wanted);
    }
}

TEST(ToolBarLayout, WithoutCaptionsTheButtonsAreSquareAsTheSkinsToolbarAndTheStripFivePixelsHigher)
{
    CreatedForm created;
    TMainForm &form = created.form();
    form.ProgrammOptions->UseToolButtonCaption = false;
    TMainToolBar &bar = *form.MainToolBar;
    // Width and height differ on purpose: the buttons must become 30 by 30, so the side comes from
    // the picture's height and its width of 50 plays no part. The strip is then 30 + 5 = 35 high.
    QPixmap background(50, 30);
    background.fill(Qt::darkBlue);
    bar.Images.ToolbarBackground = background;

    bar.ArrangeToolBar();
    // Sizes are read after the window is shown, because Qt settles the layout of a widget's
    // children only then.
    form.show();

    EXPECT_EQ(bar.ToolBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    const QList<QToolButton *> buttons = toolButtons(bar);
    ASSERT_FALSE(buttons.isEmpty());
    for (const QToolButton *button : buttons)
        EXPECT_EQ(button->size(), QSize(30, 30)) << button->defaultAction()->objectName().toStdString();
    EXPECT_EQ(bar.ToolBar->height(), 35);
    // The indicator's panel has to follow the strip's height, or the two would not line up.
    EXPECT_EQ(form.IndicatorPanel->Panel1->height(), 35);
}

TEST(ToolBarLayout, WithCaptionsTheButtonsShowTheirLanguagesCaptionsUnderTheIconsAndFitThem)
{
    CreatedForm created;
    TMainForm &form = created.form();
    TMainToolBar &bar = *form.MainToolBar;
    form.ProgrammOptions->UseToolButtonCaption = true;
    form.Skin->DrawToolbarByWinXP = false;
    QAction *start = form.ListCommands->StartAction;
    // The menu text differs from the toolbar caption, so the check of iconText() below shows that
    // the caption comes from the language's texts and not from the action's own text.
    start->setText(QStringLiteral("menu caption"));

    bar.ArrangeToolBar();
    form.show();

    EXPECT_EQ(bar.ToolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(start->iconText(), form.MainText(12301));
    EXPECT_FALSE(start->iconText().isEmpty());
    int tallest = 0;
    for (QToolButton *button : toolButtons(bar)) {
        // A fixed width, as the square buttons have, would cut long captions; the maximum must be
        // back at Qt's unlimited value.
        EXPECT_EQ(button->maximumWidth(), QWIDGETSIZE_MAX) << "sized to its caption";
        // Captions can make the buttons' hints differ in height, so the strip is measured by the
        // tallest one.
        tallest = std::max(tallest, button->sizeHint().height());
    }
    for (QAction *action : bar.ToolBar->actions()) {
        if (action->isSeparator()) {
            EXPECT_EQ(bar.ToolBar->widgetForAction(action)->width(), 4);
        }
    }
    EXPECT_EQ(bar.ToolBar->height(), tallest + 5);

    // The language switch puts the captions back after the commands took their new texts.
    start->setIconText(QStringLiteral("other language"));
    // Only the captions are set again here; the toolbar is not arranged a second time.
    bar.SetToolButtonCaptions();
    EXPECT_EQ(start->iconText(), form.MainText(12301));
}

TEST(ToolBarLayout, TheSpeedIndicatorSitsInTheMiddleOfItsBoxRoundingHalvesToEven)
{
    CreatedForm created;
    TIndicatorPanel &panel = *created.form().IndicatorPanel;
    QWidget &box = *panel.IndicatorPaintBox;
    ASSERT_EQ(box.size(), QSize(TIndicatorPanel::PaintBoxWidth, TIndicatorPanel::PaintBoxHeight));

    // The box is 40 high in this step: the panel becomes 45 + 120 - 40 = 125 wide and the offset
    // (45 - 40) / 2 = 2.5 goes to 2. The same offset serves both directions.
    panel.SetPanelHeight(45);
    EXPECT_EQ(panel.Panel1->width(), 45 + 120 - 40);
    EXPECT_EQ(box.pos(), QPoint(2, 2)) << "half of 5 rounds down to even";

    // The panel keeps its height of 45, so a lower box widens it to 135 and moves the box to (45 -
    // 30) / 2 = 7.5, which goes to 8. Plain rounding up would pass here but fail in the step
    // before.
    panel.SetPaintBoxHeight(30);
    EXPECT_EQ(panel.Panel1->width(), 45 + 120 - 30);
    EXPECT_EQ(box.pos(), QPoint(8, 8)) << "half of 15 rounds up to even";
}

TEST(ToolBarLayout, EveryEntryButASeparatorRunsACommandOfTheMainWindow)
{
    CreatedForm created;
    TMainForm &form = created.form();
    int commands = 0;
    for (const TTBButton &entry : form.MainToolBar->ToolButtons) {
        // An entry without an action stands for a separator and has no command to look up.
        if (!entry.Action)
            continue;
        ++commands;
        EXPECT_TRUE(form.MainActionList.contains(entry.Action)) << entry.Action->objectName().toStdString();
    }
    // A command the table names but the window lacks would turn into a separator.
    const int separators = int(std::count_if(form.MainToolBar->ToolButtons.cbegin(),
                                             form.MainToolBar->ToolButtons.cend(),
                                             [](const TTBButton &entry) { return !entry.Action; }));
    // Both counts are pinned: one lost command would give 43 commands and 10 separators, although
    // every remaining entry still passes the loop above.
    EXPECT_EQ(commands, 44);
    EXPECT_EQ(separators, 9);
}
