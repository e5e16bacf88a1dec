/*
 * Checks the wrapping of hint text and the time a hint stays, first by calling the functions
 * directly, then by sending a real tool tip event to a widget and reading back what QToolTip
 * shows.
 */
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>
#include <gtest/gtest.h>

#include "mainwindow/HintRules.h"

TEST(HintRules, LongHintsBreakBetweenWordsWithinTheirWidth)
{
    const QFontMetrics metrics(QToolTip::font());
    const QString word = "download";
    // Measured in the tool tip font, so the expected breaks hold on any machine: two words fit
    // exactly and a third must wrap.
    const int width = metrics.horizontalAdvance(word + u' ' + word); // room for two words a line
    struct Case
    {
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"download", "download"},
        {"download download download", "download download\ndownload"},
        {"download\ndownload download download", "download\ndownload download\ndownload"},
        {QString(40, u'x') + " download", QString(40, u'x') + "\ndownload"}, // a long word keeps its own line
        {"<b>download download download</b>", "<b>download download download</b>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(WrapHintText(c.text, metrics, width), c.shown);
    }
    EXPECT_EQ(HintDisplayMs("12345"), 2350);
}

TEST(HintRules, AWidgetsToolTipShowsWrappedForItsTime)
{
    QWidget owner;
    // Nothing calls this object again, but it must exist before the event is sent.
    THintRules rules(&owner);
    QWidget widget;
    widget.resize(100, 30);
    widget.show();
    QString hint;
    for (int k = 0; k < 30; ++k)
        hint += QStringLiteral("word%1 ").arg(k);
    hint = hint.trimmed();
    widget.setToolTip(hint);
    QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), widget.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&widget, &event);
    ASSERT_TRUE(QToolTip::isVisible());
    const QString shown = QToolTip::text();
    EXPECT_EQ(shown, WrapHintText(hint, QFontMetrics(QToolTip::font()), HintMaxWidth));
    // Without this check the comparison above would also pass for a hint that needed no wrapping.
    EXPECT_GT(shown.count(u'\n'), 0);
    QToolTip::hideText();
}
