/*
 * Checks how a list of mirror addresses is read from text, written back and walked through one by
 * one. SetFromText and AddFromText fill the list, SelectNextUntried moves the Current state along
 * it, and ResetUntried opens the tried ones for another round. The tests compare the states of the
 * whole list at once through statesOf. Within a rotation test each step starts from the states the
 * previous one left, so the order of calls matters.
 */
#include <gtest/gtest.h>

#include "downloads/Mirrors.h"

namespace {

std::vector<TMirrorState> statesOf(const TMirrors &mirrors)
{
    std::vector<TMirrorState> states;
    for (const TMirrorItem &item : mirrors.Items)
        states.push_back(item.State);
    return states;
}

constexpr auto U = TMirrorState::Untried;
constexpr auto C = TMirrorState::Current;
constexpr auto T = TMirrorState::Tried;

} // namespace

TEST(Mirrors, TextFormRoundTrips)
{
    TMirrors mirrors;
    EXPECT_EQ(mirrors.GetAsText(), QString());
    // CR LF, a lone LF and a lone CR each end a line. After the third address the first CR ends
    // its line and the CR LF ends an empty one, which makes four items.
    mirrors.SetFromText(QStringLiteral("http://a/f\r\nhttp://b/f\nhttp://c/f\r\r\n"), false);
    ASSERT_EQ(mirrors.GetCount(), 4); // the empty line between CR and CR LF counts
    EXPECT_EQ(mirrors.Items[2].URL, QStringLiteral("http://c/f"));
    EXPECT_EQ(mirrors.Items[3].URL, QString());
    // Lines are joined with CR LF whatever separated them before. The empty fourth item leaves no
    // trace, so reading this text again gives three items.
    EXPECT_EQ(mirrors.GetAsText(), QStringLiteral("http://a/f\r\nhttp://b/f\r\nhttp://c/f"));

    TMirrors again;
    again.SetFromText(mirrors.GetAsText(), false);
    EXPECT_EQ(again.GetAsText(), mirrors.GetAsText());
    EXPECT_EQ(statesOf(again), (std::vector<TMirrorState>{U, U, U}));
}

TEST(Mirrors, RotationThroughUntriedCurrentTried)
{
    TMirrors mirrors;
    mirrors.SetFromText(QStringLiteral("a\r\nb\r\nc"), false);
    EXPECT_EQ(mirrors.GetCurrentMirror(), nullptr);
    EXPECT_FALSE(mirrors.Selected);

    // Each call turns the current mirror into a tried one and makes the first untried one current.
    EXPECT_EQ(mirrors.SelectNextUntried()->URL, QStringLiteral("a"));
    EXPECT_EQ(mirrors.SelectNextUntried()->URL, QStringLiteral("b"));
    EXPECT_EQ(statesOf(mirrors), (std::vector<TMirrorState>{T, C, U}));
    EXPECT_EQ(mirrors.GetCurrentMirror()->URL, QStringLiteral("b"));
    EXPECT_TRUE(mirrors.Selected);

    // A new run keeps the current mirror and may try the others again.
    mirrors.ResetUntried();
    EXPECT_EQ(statesOf(mirrors), (std::vector<TMirrorState>{U, C, U}));
    // The search begins at the front of the list and not behind b, so a comes before c.
    EXPECT_EQ(mirrors.SelectNextUntried()->URL, QStringLiteral("a"));
    EXPECT_EQ(mirrors.SelectNextUntried()->URL, QStringLiteral("c"));

    // Exhausted: the last current one becomes tried and nothing is left.
    EXPECT_EQ(mirrors.SelectNextUntried(), nullptr);
    EXPECT_FALSE(mirrors.Selected);
    EXPECT_EQ(statesOf(mirrors), (std::vector<TMirrorState>{T, T, T}));
    EXPECT_EQ(mirrors.GetCurrentMirror(), nullptr);
}

// The second argument asks to keep the current mirror. It is found again by its address, so b
// stays current although its neighbours changed; with false, or when b is no longer listed, every
// state goes back to Untried.
TEST(Mirrors, SetFromTextKeepsTheCurrentOnlyWhileListed)
{
    TMirrors mirrors;
    mirrors.SetFromText(QStringLiteral("a\r\nb"), false);
    mirrors.SelectNextUntried();
    mirrors.SelectNextUntried(); // b current

    mirrors.SetFromText(QStringLiteral("x\r\nb\r\ny"), true);
    EXPECT_EQ(statesOf(mirrors), (std::vector<TMirrorState>{U, C, U}));
    mirrors.SetFromText(QStringLiteral("b\r\nz"), false);
    EXPECT_EQ(statesOf(mirrors), (std::vector<TMirrorState>{U, U}));

    mirrors.SelectNextUntried(); // b current
    mirrors.SetFromText(QStringLiteral("p\r\nq"), true);
    EXPECT_EQ(statesOf(mirrors), (std::vector<TMirrorState>{U, U}));
}

TEST(Mirrors, AddFromTextCountsNewLines)
{
    struct Case
    {
        const char *text;
        int result;
        int countAfter;
    };
    // The list already holds a and b. The result is the number of lines added, -1 when all the
    // given ones were known, and 0 when the text names no mirror. A line repeated within the text
    // counts once, so c twice gives 1.
    const Case cases[] = {
        {"", 0, 2}, {"a\r\nb", -1, 2}, {"c\r\na", 1, 3}, {"c\r\nc", 1, 3}, {"\r\n", 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TMirrors mirrors;
        mirrors.SetFromText(QStringLiteral("a\r\nb"), false);
        EXPECT_EQ(mirrors.AddFromText(QString::fromUtf8(c.text)), c.result);
        EXPECT_EQ(mirrors.GetCount(), c.countAfter);
    }
}
