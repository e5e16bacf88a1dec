/*
 * Turns the text of a language file into lists of "key=value" lines, one list per section, and
 * answers lookups from them. Bytes are decoded, stripped of comments and cut into sections; the
 * lists keep whole lines, which are searched anew at each lookup. The character set is itself read
 * from the General section, so a file that is not UTF-8 has to be loaded twice. A second set of
 * lists, filled from another file, answers for missing keys. The free functions at the end work on
 * single texts and share no state with the class.
 */
#include "foundation/Language.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

#include "foundation/Numbers.h"
#include "foundation/TextCodec.h"
#include "foundation/LegacyCodePage.h"

namespace {

// The order must follow TLanguageSection, since a section's number indexes this table and the
// stored lists alike.
const char16_t *const sectionNames[TLanguage::SectionCount] = {
    u"General",     u"MainMenu",   u"MainForm",         u"GeneralMessages", u"UserMessages",
    u"OptionsForm", u"DialUpForm", u"DownloadMessages", u"OtherForms",      u"DownloadProgressForm",
};

// Trimmed lines without comments: a line starting with "//" goes, a later "//" ends the line there.
QString stripComments(const QString &text)
{
    QString result;
    // Trimming also drops the "\r" of Windows line ends. "12=Open // note" becomes "12=Open " with
    // its blank kept, and a value cannot hold "//".
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        const qsizetype comment = line.indexOf(u"//");
        if (comment >= 0)
            line = line.left(comment);
        if (!line.isEmpty()) {
            result += line;
            result += u'\n';
        }
    }
    return result;
}

QString decodeLegacy(const QByteArray &bytes, int charset)
{
    // Where Qt has no decoder for the page, Latin-1 still keeps ASCII keys and tags readable.
    QStringDecoder decoder(legacyAnsiCodecNameFor(charset).constData());
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}

} // namespace

bool TLanguage::LoadFromFile(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (isWellFormedUtf8(bytes))
        return loadText(QString::fromUtf8(bytes));
    // CHARSET is ASCII, so a byte-per-character reading finds it; then read the file in its page.
    loadText(QString::fromLatin1(bytes));
    // The tags are ASCII and so are found in both readings: this pass replaces the sections that
    // the first one filled, and only its result counts.
    return loadText(decodeLegacy(bytes, Charset));
}

bool TLanguage::loadText(const QString &text)
{
    const QString lines = stripComments(text);
    bool allFound = true;
    for (int i = 0; i < SectionCount; ++i)
        allFound = ExtractSection(lines, sections[i], QString::fromUtf16(sectionNames[i])) && allFound;
    // Has to follow the loop, as the value comes from the General section. A fallback loaded
    // earlier can supply it too.
    Charset = parseInt32Strict(GetText(TLanguageSection::General, QStringLiteral("CHARSET"))).value_or(1);
    return allFound;
}

// A section that the text lacks keeps what an earlier load put there.
bool TLanguage::ExtractSection(const QString &Lines, QStringList &Section, const QString &Name)
{
    // The tag must fill its line. In "<General>\nCHARSET=204\n</General>\n" the body starts at 10
    // and the closing tag at 22, which leaves the 12 characters between them.
    const QString opening = u'<' + Name + QStringLiteral(">\n");
    const qsizetype openAt = Lines.indexOf(opening);
    if (openAt < 0)
        return false;
    const qsizetype bodyStart = openAt + opening.size();
    const qsizetype closeAt = Lines.indexOf(QStringLiteral("</") + Name + u'>');
    // Covers a missing closing tag (-1) as well as one that stands before the opening tag.
    if (closeAt < bodyStart)
        return false;
    Section = Lines.mid(bodyStart, closeAt - bodyStart).split(u'\n', Qt::SkipEmptyParts);
    return true;
}

void TLanguage::LoadFallbackFromFile(const QString &FileName)
{
    // A separate object keeps this language's own texts and Charset untouched and decodes the file
    // by its own CHARSET. If the file cannot be opened, the fallback becomes empty.
    TLanguage fallback;
    fallback.LoadFromFile(FileName);
    fallbackSections = fallback.sections;
}

QString TLanguage::GetText(TLanguageSection Section, const QString &Key) const
{
    // A number cast to the enum may lie outside the arrays.
    const int index = static_cast<int>(Section);
    if (index < 0 || index >= SectionCount)
        return {};
    // A text written empty is the translator's choice; only a missing one is taken from the fallback.
    if (std::optional<QString> text = FindValue(sections[index], Key))
        return *text;
    return FindValue(fallbackSections[index], Key).value_or(QString());
}

// A key matches only as a whole key at the start of its line, so "2011" never finds "12011=".
std::optional<QString> TLanguage::FindValue(const QStringList &Section, const QString &Key)
{
    const QString prefix = Key + u'=';
    // Of duplicate keys the first line wins, and a value may itself contain "=".
    for (const QString &line : Section)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return std::nullopt;
}

QString FormatTemplate(const QString &Template, const QString &P1, const QString &P2, const QString &P3,
                       const QString &P4)
{
    struct Fill
    {
        qsizetype at;
        const QString *value;
    };
    const QString *values[] = {&P1, &P2, &P3, &P4};
    std::vector<Fill> fills;
    for (int k = 0; k < 4; ++k) {
        if (k > 0 && values[k]->isEmpty())
            continue;
        const qsizetype at = Template.indexOf(u'%' + QString::number(k + 1));
        if (at >= 0)
            fills.push_back({at, values[k]});
    }
    // Places are found in the untouched template and then filled from left to right. For "%2 of
    // %1" with "10" and "3" they are 6 and 0; sorted, they give "3 of 10".
    std::sort(fills.begin(), fills.end(), [](const Fill &a, const Fill &b) { return a.at < b.at; });
    QString result;
    qsizetype copied = 0;
    for (const Fill &fill : fills) {
        result += QStringView(Template).mid(copied, fill.at - copied);
        result += *fill.value;
        copied = fill.at + 2;
    }
    result += QStringView(Template).mid(copied);
    return result;
}

QString WithoutMnemonic(const QString &caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Stepping over the "&" and copying the next character in the same turn keeps the second
        // "&" of "&&" from being taken for a marker.
        if (caption[i] == u'&' && i + 1 < caption.size() && !caption[i + 1].isSpace())
            ++i;
        text += caption[i];
    }
    return text;
}

QLocale LanguageLocale(const QString &languageName)
{
    // Compares with Qt's English language names, exactly and with case.
    for (int code = QLocale::AnyLanguage + 1; code <= QLocale::LastLanguage; ++code)
        if (QLocale::languageToString(QLocale::Language(code)) == languageName)
            return QLocale(QLocale::Language(code));
    return QLocale();
}
