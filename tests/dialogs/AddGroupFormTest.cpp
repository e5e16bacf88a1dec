// The group-download window: the series a template gives and the list it hands to the caught-links window.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/AddGroupF.h"
#include "fakes/FakeMainForm.h"
#include "foundation/HandOffFile.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URLFilterContext.h"

using namespace Qt::StringLiterals;

namespace {

// Checks how a template with dollar places and a range become a list of addresses, first on the
// plain functions GroupSeries and GroupSeriesCount, then through the window. The small helpers
// build the ranges and the expected lists, where a # marks the place of the changing part. The
// window tests set the controls, confirm, and look at what is left behind: the hand-off file after
// success, or the message boxes recorded by the fake main window after a refusal.
QStringList numbered(const QString &pattern, std::initializer_list<const char *> parts)
{
    QStringList result;
    for (const char *part : parts)
        result << QString(pattern).replace(u"#"_s, QString::fromLatin1(part));
    return result;
}

// The step carries no sign; the order of from and to gives the direction, so numbers(10, 1, 3)
// stands for 10, 7, 4, 1.
TGroupRange numbers(qint64 from, qint64 to, qint64 step = 1)
{
    return {.From = from, .To = to, .Step = step};
}

// Letters run from A to Z and on from a to z, without the characters that lie between Z and a in
// the character table: Y to b is Y, Z, a, b.
TGroupRange letters(char16_t from, char16_t to)
{
    return {.Letters = true, .FromLetter = QChar(from), .ToLetter = QChar(to)};
}

class AddGroupForm : public ::testing::Test
{
protected:
    AddGroupForm()
    {
        mainForm.ProgrammOptions = &options;
        TLanguage english;
        english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
        for (int id : {12065, 12066})
            mainForm.LanguageTexts[{TLanguageSection::MainForm, id}] = english.GetText(TLanguageSection::MainForm, id);
        for (int id : {31500, 31510, 31511, 31512, 31513, 31514, 31515})
            mainForm.LanguageTexts[{TLanguageSection::OtherForms, id}] = english.GetText(TLanguageSection::OtherForms, id);
        // The window is a member and so is built before this body runs, when the options pointer
        // and the texts are still unset. Filling it has to come last.
        window.Fill();
    }
    // The record grows over a whole test, so a second refusal is seen as a size of 2.
    QStringList boxes() const { return services.MainWindow.callsStartingWith(u"ShowMessageBox"_s); }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    // Last of the members, so it is destroyed before the main form it refers to.
    TAddGroupForm window{mainForm};
};

} // namespace

TEST(GroupSeries, NumbersAndLettersFillTheDollarPlaces)
{
    const QString page = u"http://127.0.0.1/p#.zip"_s;
    struct Case
    {
        const char *name;
        QString pattern;
        TGroupRange range;
        QStringList expected;
    };
    // The number of dollars is a least width: three turn 9 into 009, yet 1234 keeps its four
    // digits. The end of a range appears only if a step lands on it, so 1 to 10 by 4 stops at 9. A
    // template without a dollar gives one address whatever the range.
    const Case cases[] = {
        {"a run pads", u"http://127.0.0.1/p$$$.zip"_s, numbers(9, 12), numbered(page, {"009", "010", "011", "012"})},
        {"a short run takes the whole number", u"http://127.0.0.1/p$$$.zip"_s, numbers(1234, 1234),
         numbered(page, {"1234"})},
        {"each run on its own", u"http://127.0.0.1/$$/p$.zip"_s, numbers(7, 7), {u"http://127.0.0.1/07/p7.zip"_s}},
        {"counting down", u"http://127.0.0.1/p$.zip"_s, numbers(10, 1, 3), numbered(page, {"10", "7", "4", "1"})},
        {"To only when reached", u"http://127.0.0.1/p$.zip"_s, numbers(1, 10, 4), numbered(page, {"1", "5", "9"})},
        {"one letter", u"http://127.0.0.1/p$.zip"_s, letters(u'c', u'c'), numbered(page, {"c"})},
        {"letters upwards over Z", u"http://127.0.0.1/p$$.zip"_s, letters(u'Y', u'b'),
         numbered(page, {"0Y", "0Z", "0a", "0b"})},
        {"no dollar", u"http://127.0.0.1/p.zip"_s, numbers(1, 3), {u"http://127.0.0.1/p.zip"_s}},
        {"no address", u"no address $"_s, numbers(1, 3), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GroupSeries(c.pattern, c.range), c.expected);
    }

    const QStringList down = GroupSeries(u"http://127.0.0.1/p$$.zip"_s, letters(u'x', u'C'));
    ASSERT_EQ(down.size(), 48);
    EXPECT_EQ(down.mid(0, 2), numbered(page, {"0x", "0w"}));
    // From x down to a are 24 letters, at 0 to 23, and from Z down to C another 24, so the step
    // from small to capital letters lies between 23 and 24.
    EXPECT_EQ(down.mid(22, 4), numbered(page, {"0b", "0a", "0Z", "0Y"}));
    EXPECT_EQ(down.last(), numbered(page, {"0C"}).front());
    EXPECT_EQ(GroupSeries(u"http://127.0.0.1/p$.zip"_s, letters(u'A', u'z')).size(), 52);
    // Counts follow from distance and step: 10 to 1 by 3 is 9 / 3 + 1 = 4, and 1 to 10 by 4 is 9 /
    // 4, rounded down, + 1 = 3. The last range is only counted here, as its list would fill
    // gigabytes.
    const std::pair<TGroupRange, qint64> counts[] = {
        {numbers(10, 1, 3), 4}, {numbers(1, 10, 4), 3}, {letters(u'x', u'C'), 48}, {numbers(0, 100000000), 100000001}};
    for (const auto &[range, count] : counts)
        EXPECT_EQ(GroupSeriesCount(range), count);
}

TEST_F(AddGroupForm, TheWrittenListReadsBackInOrderWithTheDeleteMark)
{
    for (const bool deleteErrored : {true, false}) {
        SCOPED_TRACE(deleteErrored);
        // The piece that looks like a closing tag must come back from the file as part of the
        // address.
        window.URLComboBox->setEditText(u"http://127.0.0.1/a</HREF>$.zip"_s);
        window.FromSpinEdit->setValue(3);
        window.ToSpinEdit->setValue(1);
        window.DeleteErroredCheckBox->setChecked(deleteErrored);
        QTest::keyClick(window.URLComboBox, Qt::Key_Return);
        EXPECT_EQ(window.result(), 1);

        const std::optional<THandOffList> list = readHandOffFile(FilterContextGroup, options);
        ASSERT_TRUE(list);
        QStringList urls;
        for (const THandOffLink &link : list->Links)
            urls << link.URL;
        EXPECT_EQ(urls, numbered(u"http://127.0.0.1/a</HREF>#.zip"_s, {"3", "2", "1"}));
        // Both passes use the same window, so the 0 of the second also shows that its list
        // replaced the first.
        EXPECT_EQ(list->DeleteIfError, deleteErrored ? 1 : 0);
    }
}

TEST_F(AddGroupForm, AnEmptyTemplateDoesNothingAndOneWithoutAddressesOrWithTooManyIsRefused)
{
    window.URLComboBox->setEditText(QString());
    EXPECT_FALSE(window.OkButtonClick());
    EXPECT_TRUE(boxes().isEmpty());

    window.URLComboBox->setEditText(u"no address"_s);
    EXPECT_FALSE(window.OkButtonClick());
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().front().contains(mainForm.LanguageText(TLanguageSection::MainForm, 12065)));

    window.URLComboBox->setEditText(u"http://127.0.0.1/$.bin"_s);
    window.ToSpinEdit->setValue(100000000);
    EXPECT_FALSE(window.OkButtonClick());
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_TRUE(boxes().last().contains(u"100000"_s));
    EXPECT_FALSE(QFileInfo::exists(HandOffFilePath()));

    // The large number stays in ToSpinEdit but no longer counts once letters are chosen.
    window.AlfavRadioButton->setChecked(true);
    EXPECT_FALSE(window.FromSpinEdit->isEnabled());
    EXPECT_TRUE(window.FromComboBox->isEnabled());
    EXPECT_TRUE(window.OkButtonClick()) << "the letters make 52 links";
}
