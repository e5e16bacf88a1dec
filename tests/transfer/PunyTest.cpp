/*
 * Checks the Punycode form of international host names at two levels. TPunyClass::Encode turns a
 * single label into its bare encoded form, tested with samples from many scripts. HostToPunycode
 * works on a whole host name, encodes just the labels with non-ASCII characters and marks those
 * with "xn--".
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "transfer/puny.h"

namespace {

// The constructor copies the units, so nothing refers to the list afterwards. The cast relies on
// QChar holding one UTF-16 unit, as char16_t does.
QString fromUnits(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar *>(units.begin()), qsizetype(units.size()));
}

struct EncodeCase
{
    const char *name;
    QString label;
    // The bare result without "xn--", which belongs to whole host names.
    QString encoded;
};

TEST(PunyTest, EncodesTheSampleStrings)
{
    // Basic characters come first in their old order and case, then a hyphen, then the others in
    // encoded form: the label with 3 and B among its Japanese characters starts with "3B-". A
    // hyphen in the label itself is an ordinary basic character, so the delimiter is the last
    // hyphen.
    const EncodeCase cases[] = {
        {"Arabic",
         fromUnits({0x0644, 0x064A, 0x0647, 0x0645, 0x0627, 0x0628, 0x062A, 0x0643, 0x0644, 0x0645, 0x0648,
                    0x0634, 0x0639, 0x0631, 0x0628, 0x064A, 0x061F}),
         "egbpdaj6bu4bxfgehfvwxn"},
        {"Chinese simplified",
         fromUnits({0x4ED6, 0x4EEC, 0x4E3A, 0x4EC0, 0x4E48, 0x4E0D, 0x8BF4, 0x4E2D, 0x6587}),
         "ihqwcrb4cv8a8dqg056pqjye"},
        {"Chinese traditional",
         fromUnits({0x4ED6, 0x5011, 0x7232, 0x4EC0, 0x9EBD, 0x4E0D, 0x8AAA, 0x4E2D, 0x6587}),
         "ihqwctvzc91f659drss3x8bo0yb"},
        {"Czech, mixed case kept", QString::fromUtf8("Pročprostěnemluvíčesky"),
         "Proprostnemluvesky-uyb24dma41a"},
        {"Hebrew",
         fromUnits({0x05DC, 0x05DE, 0x05D4, 0x05D4, 0x05DD, 0x05E4, 0x05E9, 0x05D5, 0x05D8, 0x05DC, 0x05D0,
                    0x05DE, 0x05D3, 0x05D1, 0x05E8, 0x05D9, 0x05DD, 0x05E2, 0x05D1, 0x05E8, 0x05D9, 0x05EA}),
         "4dbcagdahymbxekheh6e0a7fei0b"},
        {"Russian", QString::fromUtf8("почемужеонинеговорятпорусски"), "b1abfaaepdrnnbgefbadotcwatmq2g4l"},
        {"Japanese, basic letters first",
         fromUnits({0x0033, 0x5E74, 0x0042, 0x7D44, 0x91D1, 0x516B, 0x5148, 0x751F}),
         "3B-ww4c5e180e575a65lsy2b"},
        {"Japanese with a long basic tail",
         fromUnits({0x5B89, 0x5BA4, 0x5948, 0x7F8E, 0x6075}) + "-with-SUPER-MONKEYS",
         "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
        {"Japanese mixed",
         fromUnits({0x004D, 0x0061, 0x006A, 0x0069, 0x3067, 0x004B, 0x006F, 0x0069, 0x3059, 0x308B, 0x0035,
                    0x79D2, 0x524D}),
         "MajiKoi5-783gue6qz075azm5e"},
        {"Japanese kana", fromUnits({0x305D, 0x306E, 0x30B9, 0x30D4, 0x30FC, 0x30C9, 0x3067}),
         "d9juau41awczczp"},
        {"kana around basic letters",
         fromUnits({0x30D1, 0x30D5, 0x30A3, 0x30FC, 0x0064, 0x0065, 0x30EB, 0x30F3, 0x30D0}),
         "de-jg4avhby1noc0d"},
        // Without a non-basic character no delimiter is added, so ASCII comes back unchanged.
        {"only basic", "-> $1.00 <-", "-> $1.00 <-"},
        {"empty", "", ""},
    };
    for (const EncodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TPunyClass::Encode(c.label), c.encoded);
    }
}

TEST(PunyTest, ConvertsOnlyTheLabelsThatNeedIt)
{
    // Labels are handled one by one, so www and com stay as they are. Capitals are kept: Bücher
    // gives xn--Bcher-kva and not a lower-case form. A final dot stays in place, and the empty
    // label after it gets no prefix.
    const std::pair<QString, QString> cases[] = {
        {"www.example.com", "www.example.com"},
        {QString::fromUtf8("пример.com"), "xn--e1afmkfd.com"},
        {QString::fromUtf8("пример.рф"), "xn--e1afmkfd.xn--p1ai"},
        {QString::fromUtf8("www.Bücher.de"), "www.xn--Bcher-kva.de"},
        {QString::fromUtf8("пример.com."), "xn--e1afmkfd.com."},
        {"", ""},
    };
    for (const auto &[host, ascii] : cases) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_EQ(HostToPunycode(host), ascii);
    }
}

} // namespace
