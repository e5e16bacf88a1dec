#include <gtest/gtest.h>

#include "foundation/TagStrings.h"

TEST(TagStrings, GetTagValue)
{
    struct Case
    {
        QString text, key, expected;
    };
    const Case cases[] = {
        {"<a>1</a><b>2</b>", "b", "2"},
        {"<a>1</a><b>2</b>", "c", ""},
        {"<v> x </v>", "v", " x "},
        {"only</v>", "v", ""},
        {"</v>x<v>y", "v", ""},
        {"<nextid>7</nextid>", "id", ""},
        {"<modsize1>9</modsize1><modsize>3</modsize>", "modsize", "3"},
        {"<k>first</k><k>second</k>", "k", "first"},
        {"<k></k>", "k", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(GetTagValue(c.text, c.key), c.expected);
    }
}

TEST(TagStrings, ExtractRemovesItemsOneByOne)
{
    QString text = QStringLiteral("<item>one</item><item>two</item>");
    QString attr;
    EXPECT_EQ(ExtractXMLElement(text, QStringLiteral("item"), attr, true).Value, QStringLiteral("one"));
    EXPECT_EQ(text, QStringLiteral("<item>two</item>"));
    EXPECT_EQ(ExtractXMLElement(text, QStringLiteral("item"), attr, true).Value, QStringLiteral("two"));
    EXPECT_EQ(text, QString());
    EXPECT_EQ(ExtractXMLElement(text, QStringLiteral("item"), attr, true).Value, QString());
}

TEST(TagStrings, ExtractStrayClosingTagAndMissingClose)
{
    QString text = QStringLiteral("</t>x<t>value</t>");
    QString attr;
    EXPECT_EQ(ExtractXMLElement(text, QStringLiteral("t"), attr, false).Value, QStringLiteral("value"));
    EXPECT_EQ(text, QStringLiteral("x<t>value</t>"));
    QString unclosed = QStringLiteral("<t>value");
    EXPECT_EQ(ExtractXMLElement(unclosed, QStringLiteral("t"), attr, true).Value, QString());
    EXPECT_EQ(unclosed, QStringLiteral("<t>value"));
}

TEST(TagStrings, ExtractAttributes)
{
    QString link = QStringLiteral("<link rel=\"alternate\" href=\"http://h/feed\"/>rest");
    QString href = QStringLiteral("href");
    const TXMLElement linkElement = ExtractXMLElement(link, QStringLiteral("link"), href, false);
    EXPECT_EQ(linkElement.AttrValue, QStringLiteral("http://h/feed"));
    EXPECT_EQ(linkElement.Value, QString());

    QString title = QStringLiteral("<title type='text'>  Hello  </title>");
    QString any;
    const TXMLElement titleElement = ExtractXMLElement(title, QStringLiteral("title"), any, true);
    EXPECT_EQ(any, QStringLiteral("type"));
    EXPECT_EQ(titleElement.AttrValue, QStringLiteral("'text'"));
    EXPECT_EQ(titleElement.Value, QStringLiteral("Hello"));
    EXPECT_EQ(title, QString());

    QString selfClosing = QStringLiteral("a<br/>b");
    EXPECT_EQ(ExtractXMLElement(selfClosing, QStringLiteral("br"), any, true).Value, QString());
    EXPECT_EQ(selfClosing, QStringLiteral("ab"));
}

TEST(TagStrings, EscapingRoundTripsAndLegacyEntities)
{
    const QString raw = QStringLiteral("a&b \"c\" <d> 'e'");
    EXPECT_EQ(XMLEscape(raw), QStringLiteral("a&amp;b &quot;c&quot; &lt;d&gt; &apos;e&apos;"));
    EXPECT_EQ(XMLUnescape(XMLEscape(raw)), raw);
    EXPECT_EQ(XMLUnescape(QStringLiteral("&LT;x&GT; &AMP;")), QStringLiteral("<x> &"));
    EXPECT_EQ(XMLUnescape(QStringLiteral("&amp;lt;")), QStringLiteral("&lt;"));
    EXPECT_EQ(ConvertLegacyEntities(QStringLiteral("a&amp;b&quot;c")), QStringLiteral("a@b&amp;c"));
}

TEST(TagStrings, WithoutTagRemovesEveryElementOfTheKeyOnly)
{
    struct Case
    {
        QString text, key, expected;
    };
    const Case cases[] = {
        {"<savepath>/srv</savepath><category>3</category>", "savepath", "<category>3</category>"},
        {"<did>1</did>x<did>2</did>", "did", "x"},
        {"<hiddenx>1</hiddenx><hidden>1</hidden>", "hidden", "<hiddenx>1</hiddenx>"},
        {"<did>open only", "did", "<did>open only"},
        {"</did><did>1</did>", "did", "</did>"},
        {"", "did", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(WithoutTag(c.text, c.key), c.expected);
    }
}
