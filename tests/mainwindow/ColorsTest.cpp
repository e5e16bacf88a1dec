/*
 * Checks how colour texts are turned into colours: names in any letter case, decimal numbers and
 * hexadecimal numbers after a dollar sign. The first test covers fixed colours and rejected texts,
 * the second system colours, which get their actual value only when a palette is given.
 */
#include <QPalette>
#include <gtest/gtest.h>

#include "widgets/Colors.h"

TEST(StringToColor, NamesAndNumbersGiveTheirColoursAndAnythingElseIsNoColour)
{
    struct Case
    {
        const char *text;
        QColor color; // invalid: no colour
    };
    // Numbers hold red in the lowest byte and blue in the third: 255 is red, $00FF0000 is blue,
    // and 16711935 equals $FF00FF. Signs, spaces, digits or lengths that do not fit reject the
    // whole text.
    const Case cases[] = {
        {"clRed", QColor(255, 0, 0)},
        {"CLRED", QColor(255, 0, 0)},
        {"clFuchsia", QColor(255, 0, 255)},
        {"clmoneygreen", QColor(0xC0, 0xDC, 0xC0)},
        {"$000000FF", QColor(255, 0, 0)},
        {"$00FF0000", QColor(0, 0, 255)},
        {"$800000", QColor(0, 0, 128)},
        {"$ff00ff", QColor(255, 0, 255)},
        {"255", QColor(255, 0, 0)},
        {"16711935", QColor(255, 0, 255)},
        {"clBlau", QColor()},
        {"", QColor()},
        {"$", QColor()},
        {"$GG", QColor()},
        {"12abc", QColor()},
        {"$123456789", QColor()},
        {"0x0000FF", QColor()},
        {" 255", QColor()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TColor> color = StringToColor(QString::fromLatin1(c.text));
        // An invalid QColor in the table means that no value may be returned.
        ASSERT_EQ(color.has_value(), c.color.isValid());
        if (color) {
            EXPECT_FALSE(color->IsSystem());
            EXPECT_EQ(color->ToQColor(), c.color);
        }
    }
    EXPECT_EQ(StringToColor(QStringLiteral("clFuchsia")), StringToColor(QStringLiteral("$FF00FF")));
}

TEST(StringToColor, SystemColoursFollowThePaletteTheyArePaintedWith)
{
    QPalette light;
    light.setColor(QPalette::Base, QColor(250, 250, 250));
    light.setColor(QPalette::Button, QColor(200, 200, 200));
    // Grey text is taken from the disabled group, so only that group gets this colour.
    light.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    light.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    // Differs from the light palette in Base alone, so a changed result must come from that role.
    QPalette dark = light;
    dark.setColor(QPalette::Base, QColor(20, 20, 20));

    struct Case
    {
        const char *text;
        QColor inLight;
    };
    const Case cases[] = {
        {"clWindow", QColor(250, 250, 250)},
        {"-16777211", QColor(250, 250, 250)}, // $FF000005
        {"$80000005", QColor(250, 250, 250)},
        {"CLBTNFACE", QColor(200, 200, 200)},
        {"clGrayText", QColor(120, 120, 120)},
        {"clInfoBk", QColor(255, 255, 220)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TColor> color = StringToColor(QString::fromLatin1(c.text));
        ASSERT_TRUE(color);
        EXPECT_TRUE(color->IsSystem());
        EXPECT_EQ(color->ToQColor(light), c.inLight);
    }
    const TColor window = *StringToColor(QStringLiteral("clWindow"));
    EXPECT_EQ(StringToColor(QStringLiteral("-16777211"))->ToQColor(dark), QColor(20, 20, 20))
        << "a change of the theme is followed";
    // One parsed value gives 250 with the light palette and 20 with the dark one, so it holds the
    // role and not a colour.
    EXPECT_EQ(window.ToQColor(dark), QColor(20, 20, 20));
    EXPECT_EQ(StringToColor(QStringLiteral("clNone"))->ToQColor(light).alpha(), 0);
}
