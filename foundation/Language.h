#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The sections of a language file, numbered as the program looks texts up.
enum class TLanguageSection
{
    General = 0,
    MainMenu,
    MainForm,
    GeneralMessages,
    UserMessages,
    OptionsForm,
    DialUpForm,
    DownloadMessages,
    OtherForms,
    DownloadProgressForm,
};

// The section a message's id lies in: the user messages hold the 14000s, the download messages the rest.
inline TLanguageSection MessageSectionOf(int id)
{
    return id / 1000 == 14 ? TLanguageSection::UserMessages : TLanguageSection::DownloadMessages;
}

// Text ids that the program reads by counting from the first, written where they are read with both ends
// as numbers, so that the check of the shipped files sees each id between them.
struct TTextIdRange
{
    int First;
    int Last;
    constexpr int Count() const { return Last - First + 1; }
    constexpr bool Contains(int id) const { return id >= First && id <= Last; }
};

// The user-visible texts of one ".lng" file: "<Name>" ... "</Name>" sections of "key=value" lines,
// "//" starting a comment. Files that are not UTF-8 are read in the code page of their CHARSET.
class TLanguage
{
public:
    static constexpr int SectionCount = 10;

    // False when the file is missing (nothing changes) or lacks a section (the others are loaded).
    bool LoadFromFile(const QString &FileName);
    // The texts of FileName answer for a key this language lacks, so that a file written before a text
    // was added still reads whole.
    void LoadFallbackFromFile(const QString &FileName);
    // The text of Key in Section, else the fallback's; "" when both lack it.
    QString GetText(TLanguageSection Section, const QString &Key) const;
    QString GetText(TLanguageSection Section, int Key) const
    {
        return GetText(Section, QString::number(Key));
    }

    // The interface's font character set ("CHARSET" of General); 1 when missing or not a number.
    qint32 Charset = 1;
    // The chosen language is neither Russian nor Belarusian; set by the main window.
    bool ForeignUI = false;

private:
    bool loadText(const QString &text);
    static bool ExtractSection(const QString &Lines, QStringList &Section, const QString &Name);
    static std::optional<QString> FindValue(const QStringList &Section, const QString &Key);

    std::array<QStringList, SectionCount> sections;
    std::array<QStringList, SectionCount> fallbackSections;
};

// Fills the first "%1" with P1 (always) and the first "%2" to "%4" with P2 to P4 when those are not empty;
// placeholders are taken from the template only, never from an inserted value.
QString FormatTemplate(const QString &Template, const QString &P1, const QString &P2 = {},
                       const QString &P3 = {}, const QString &P4 = {});

// A menu caption as plain text: the "&" before its key letter goes, "&&" becomes "&", and an "&"
// before a blank or at the end stays as written.
QString WithoutMnemonic(const QString &caption);

// The locale of the language a file is named after ("German"): its month and weekday names, its first
// day of the week. The system's locale for a name no locale's language has.
QLocale LanguageLocale(const QString &languageName);
