#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <iterator>
#include <gtest/gtest.h>

#include "foundation/Language.h"

namespace {

const QString shippedLanguagesDir = QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/");

// One language file as written: per section its ids and texts, and the ids written twice.
struct TWrittenLanguage
{
    QStringList SectionOrder;
    QMap<QString, QMap<QString, QString>> Texts;
    QStringList Repeated;
};

TWrittenLanguage readWrittenLanguage(const QString &fileName)
{
    TWrittenLanguage written;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return written;
    static const QRegularExpression opening(QStringLiteral("^<(\\w+)>$"));
    QString section;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (const QRegularExpressionMatch open = opening.match(line); open.hasMatch()) {
            section = open.captured(1);
            written.SectionOrder.append(section);
        } else if (line == QStringLiteral("</") + section + u'>') {
            section.clear();
        } else if (const qsizetype equals = line.indexOf(u'='); !section.isEmpty() && equals > 0) {
            const QString id = line.left(equals);
            if (written.Texts[section].contains(id))
                written.Repeated.append(section + u'.' + id);
            written.Texts[section][id] = line.mid(equals + 1);
        }
    }
    return written;
}

QStringList placeholdersOf(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    QStringList found;
    for (const QRegularExpressionMatch &match : placeholder.globalMatch(text))
        found.append(match.captured(0));
    found.sort();
    return found;
}

QStringList shippedLanguageFiles()
{
    return QDir(shippedLanguagesDir).entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name);
}

} // namespace

// A file loads whole, and each text reads back as it is written: nothing cut off as a comment ("//"),
// no id written twice, no blank at either end that the reader would drop.
TEST(ShippedLanguages, EveryFileReadsBackAsWritten)
{
    ASSERT_TRUE(shippedLanguageFiles().contains(QStringLiteral("English.lng")));
    for (const QString &fileName : shippedLanguageFiles()) {
        SCOPED_TRACE(fileName.toStdString());
        TLanguage language;
        ASSERT_TRUE(language.LoadFromFile(shippedLanguagesDir + fileName));
        const TWrittenLanguage written = readWrittenLanguage(shippedLanguagesDir + fileName);
        EXPECT_EQ(written.Repeated, QStringList());
        for (int index = 0; index < TLanguage::SectionCount; ++index) {
            const QString section = written.SectionOrder.value(index);
            const QMap<QString, QString> texts = written.Texts.value(section);
            for (auto text = texts.begin(); text != texts.end(); ++text)
                EXPECT_EQ(language.GetText(TLanguageSection(index), text.key()), text.value())
                    << section.toStdString() << '.' << text.key().toStdString();
        }
    }
}

// Every translation holds the ids of English, no more, in the same sections and with the same
// placeholders, so no caption goes blank and no value lands in the wrong place.
TEST(ShippedLanguages, EveryTranslationMatchesEnglishIdForIdAndPlaceholderForPlaceholder)
{
    const TWrittenLanguage english = readWrittenLanguage(shippedLanguagesDir + QStringLiteral("English.lng"));
    ASSERT_EQ(english.SectionOrder.size(), TLanguage::SectionCount);
    for (const QString &fileName : shippedLanguageFiles()) {
        if (fileName == QStringLiteral("English.lng"))
            continue;
        SCOPED_TRACE(fileName.toStdString());
        const TWrittenLanguage translation = readWrittenLanguage(shippedLanguagesDir + fileName);
        EXPECT_EQ(translation.SectionOrder, english.SectionOrder);
        for (const QString &section : english.SectionOrder) {
            SCOPED_TRACE(section.toStdString());
            const QMap<QString, QString> englishTexts = english.Texts.value(section);
            const QMap<QString, QString> texts = translation.Texts.value(section);
            QStringList missing;
            QStringList placeholderMismatches;
            for (auto text = englishTexts.begin(); text != englishTexts.end(); ++text) {
                if (!texts.contains(text.key()))
                    missing.append(text.key());
                else if (placeholdersOf(texts.value(text.key())) != placeholdersOf(text.value()))
                    placeholderMismatches.append(text.key());
            }
            QStringList extra;
            for (const QString &id : texts.keys())
                if (!englishTexts.contains(id))
                    extra.append(id);
            EXPECT_EQ(missing, QStringList());
            EXPECT_EQ(extra, QStringList());
            EXPECT_EQ(placeholderMismatches, QStringList());
        }
    }
}

// The font character set doubles as the code page of outside names that are not UTF-8, so a Cyrillic
// interface reads single-byte Cyrillic names.
TEST(ShippedLanguages, EachShippedLanguageNamesItsCharacterSet)
{
    const struct
    {
        const char *file;
        int charset;
    } cases[] = {{"English.lng", 0}, {"German.lng", 0}, {"Russian.lng", 204}, {"Ukrainian.lng", 204}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        TLanguage language;
        ASSERT_TRUE(language.LoadFromFile(shippedLanguagesDir + QLatin1String(c.file)));
        EXPECT_EQ(language.Charset, c.charset);
    }
}

// The texts that say why a download fails or waits or why a dialled line ended, name the months of the
// dates shown and name the connection types are in English, and the Cyrillic translations say them in
// their own words: none is left as English's, but for a name that is the same in every language.
TEST(ShippedLanguages, ReasonsMonthsAndConnectionNamesAreTranslated)
{
    const struct
    {
        const char *section;
        int first;
        int last;
    } ranges[] = {{"DownloadMessages", 20400, 20421},
                  {"GeneralMessages", 13500, 13511},
                  {"GeneralMessages", 13520, 13531},
                  {"OptionsForm", 15900, 15907},
                  {"DialUpForm", 16040, 16056}};
    const QString sameInEveryLanguage = QStringLiteral("OptionsForm.15901"); // "ISDN %1"
    const TWrittenLanguage english = readWrittenLanguage(shippedLanguagesDir + QStringLiteral("English.lng"));
    for (const char *fileName : {"Russian.lng", "Ukrainian.lng"}) {
        SCOPED_TRACE(fileName);
        const TWrittenLanguage translation = readWrittenLanguage(shippedLanguagesDir + QLatin1String(fileName));
        QStringList missing;
        QStringList untranslated;
        for (const auto &range : ranges) {
            const QString section = QLatin1String(range.section);
            for (int id = range.first; id <= range.last; ++id) {
                const QString key = section + u'.' + QString::number(id);
                const QString text = english.Texts.value(section).value(QString::number(id));
                if (text.isEmpty())
                    missing.append(key);
                else if (key != sameInEveryLanguage && translation.Texts.value(section).value(QString::number(id)) == text)
                    untranslated.append(key);
            }
        }
        EXPECT_EQ(missing, QStringList());
        EXPECT_EQ(untranslated, QStringList());
    }
}

namespace {

// The section a text id lies in: its section is named by its thousands.
QString sectionOfTextId(int id)
{
    if (id >= 30000)
        return QStringLiteral("OtherForms");
    static const QMap<int, QString> sections = {
        {11, QStringLiteral("MainMenu")},     {12, QStringLiteral("MainForm")},
        {13, QStringLiteral("GeneralMessages")}, {14, QStringLiteral("UserMessages")},
        {15, QStringLiteral("OptionsForm")},  {16, QStringLiteral("DialUpForm")},
        {17, QStringLiteral("DownloadProgressForm")}, {20, QStringLiteral("DownloadMessages")}};
    return sections.value(id / 1000);
}

// Every number in the text ids' ranges that the program's sources write, but those that count something
// else: an answer code, a file name, modem and section sizes, a buffer, the seeds of the random numbers, a
// log's length; and every id between the ends of a range of ids the program counts through
// (TTextIdRange{first, last}).
QSet<int> textIdsTheProgramReads()
{
    static const QSet<int> otherNumbers = {11010, 12345, 14400, 16800, 20000, 31200, 33600,
                                           16384, 30081, 31328, 32000};
    static const QRegularExpression number(QStringLiteral("\\b(1[1-7]\\d{3}|20\\d{3}|3[0-4]\\d{3})\\b"));
    static const QRegularExpression range(QStringLiteral("TTextIdRange\\s*\\w*\\s*\\{\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\}"));
    QSet<int> ids;
    for (const char *folder : {"app", "dialogs", "downloads", "foundation", "integration", "mainwindow",
                               "platform", "services", "siteexplorer", "transfer", "widgets"}) {
        QDirIterator sources(QStringLiteral(TARVELO_SOURCE_DIR "/") + QLatin1String(folder),
                             {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                             QDirIterator::Subdirectories);
        while (sources.hasNext()) {
            QFile source(sources.next());
            if (!source.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(source.readAll());
            for (const QRegularExpressionMatch &match : number.globalMatch(text))
                if (const int id = match.captured(1).toInt(); !otherNumbers.contains(id))
                    ids.insert(id);
            for (const QRegularExpressionMatch &match : range.globalMatch(text))
                for (int id = match.captured(1).toInt(); id <= match.captured(2).toInt(); ++id)
                    ids.insert(id);
        }
    }
    return ids;
}

} // namespace

// Each shipped file holds every text the program reads, each in its section, so that no user of a shipped
// language meets a text of another language.
TEST(ShippedLanguages, EveryFileHoldsEveryTextIdTheProgramReads)
{
    QList<int> ids = textIdsTheProgramReads().values();
    std::sort(ids.begin(), ids.end());
    ASSERT_GT(ids.size(), 1000) << "the sources were not found";
    for (const QString &fileName : shippedLanguageFiles()) {
        SCOPED_TRACE(fileName.toStdString());
        const TWrittenLanguage written = readWrittenLanguage(shippedLanguagesDir + fileName);
        QStringList missing;
        for (const int id : ids)
            if (const QString section = sectionOfTextId(id); !written.Texts.value(section).contains(QString::number(id)))
                missing.append(section + u'.' + QString::number(id));
        EXPECT_EQ(missing, QStringList());
    }
}

// Texts whose English meaning changed after they were translated: each language's text, as the program
// loads it, carries the words that name the new meaning, so that no item does one thing and reads as
// another in a translation ("Start all downloads at program start" is no "Start all downloads").
TEST(ShippedLanguages, TextsWhoseMeaningChangedSayTheNewMeaningInEveryLanguage)
{
    const char *const fileNames[] = {"English.lng", "German.lng", "Russian.lng", "Ukrainian.lng"};
    const struct
    {
        TLanguageSection section;
        int id;
        const char *words[std::size(fileNames)];
    } cases[] = {
        {TLanguageSection::MainMenu, 11025, {"URL", "URL", "URL", "URL"}},
        {TLanguageSection::MainMenu, 11065,
         {"at program start", "beim Programmstart", "при старте программы", "під час запуску програми"}},
        {TLanguageSection::GeneralMessages, 13055, {"list", "Liste", "список", "список"}},
        {TLanguageSection::GeneralMessages, 13056, {"all", "Alle", "все", "все"}},
        {TLanguageSection::UserMessages, 14088, {"%1", "%1", "%1", "%1"}},
        {TLanguageSection::UserMessages, 14099, {"folder", "Ordner", "папки", "теки"}},
        {TLanguageSection::UserMessages, 14252,
         {"archive test", "Archivtest", "Проверка архива", "Перевірка архіву"}},
        {TLanguageSection::UserMessages, 14253, {"whole file", "ganze Datei", "весь файл", "весь файл"}},
        {TLanguageSection::DownloadMessages, 20122, {"folder", "Ordner", "папка", "тека"}},
        {TLanguageSection::OtherForms, 31613, {"Browse", "Durchsuchen", "Обзор", "Огляд"}},
        {TLanguageSection::OtherForms, 32731, {"TagLib", "TagLib", "TagLib", "TagLib"}},
    };
    for (size_t file = 0; file < std::size(fileNames); ++file) {
        SCOPED_TRACE(fileNames[file]);
        TLanguage language;
        ASSERT_TRUE(language.LoadFromFile(shippedLanguagesDir + QLatin1String(fileNames[file])));
        for (const auto &c : cases) {
            const QString text = WithoutMnemonic(language.GetText(c.section, c.id));
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.words[file]))) << c.id << ": " << text.toStdString();
        }
    }
}
