/*
 * Turns the files of the languages folder into names, loaded languages and Qt translators. A name
 * from ListLanguages goes back through LanguageFileName, which finds its file for the loaders. The
 * folder is read again on each call, so a file added meanwhile is seen. The loaders hand over
 * ownership: Qt does not own installed translators, so the caller must keep them while they are in
 * use.
 */
#include "mainwindow/LanguageFiles.h"

#include <QDir>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <utility>

#include "foundation/AppContext.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"

namespace {

QString languagesFolder()
{
    return AppContext().ProgramDir + QStringLiteral("Languages/");
}

// Each installed language's name with its file's own name, in list order.
QList<std::pair<QString, QString>> languageFiles()
{
    QList<std::pair<QString, QString>> files;
    for (const QString &fileName : ListFolderNames(languagesFolder(), QDir::Files)) {
        // The first ".lng" ends the name and the last must end the file name: "A.lng.LNG" is
        // listed as "A", while "A.lng.txt" is passed over.
        const qsizetype ext = fileName.indexOf(LanguageFileExt, 0, Qt::CaseInsensitive);
        if (ext >= 0 && fileName.endsWith(LanguageFileExt, Qt::CaseInsensitive))
            files.append({fileName.left(ext), fileName});
    }
    // Names that differ only in case compare as equal and keep the order of the folder's listing.
    std::stable_sort(files.begin(), files.end(), [](const auto &a, const auto &b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    return files;
}

// The texts of Qt's own windows that some of its catalogues lack (Debian's Russian and Ukrainian ones): a
// folder's type in the file dialogs.
class TQtTextGaps final : public QTranslator
{
public:
    // The text is copied out here, so the translator does not need the language object afterwards.
    explicit TQtTextGaps(const TLanguage &language)
        : folder(language.GetText(TLanguageSection::MainForm, FolderText))
    {
    }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // A null string tells Qt that this translator has no such text, and Qt asks the next one.
        return qstrcmp(context, "QAbstractFileIconProvider") == 0 && qstrcmp(sourceText, "Folder") == 0 ? folder
                                                                                                        : QString();
    }
    // The base class would call itself empty, having loaded no file, and Qt announces no language
    // change for an empty translator.
    bool isEmpty() const override { return folder.isEmpty(); }

private:
    static constexpr int FolderText = 12311;
    QString folder;
};

} // namespace

QStringList ListLanguages()
{
    QStringList names;
    for (const auto &[name, fileName] : languageFiles())
        names.append(name);
    return names;
}

QString LanguageFileName(const QString &name)
{
    // The name is compared exactly, case included; only the extension may vary in case.
    for (const auto &[installed, fileName] : languageFiles())
        if (installed == name)
            return languagesFolder() + fileName;
    return languagesFolder() + name + LanguageFileExt;
}

std::unique_ptr<TLanguage> LoadWholeLanguage(const QString &name)
{
    if (name.isEmpty() || name.contains(u'/') || name == QStringLiteral(".."))
        return nullptr;
    auto language = std::make_unique<TLanguage>();
    if (!language->LoadFromFile(LanguageFileName(name)))
        return nullptr;
    const QString english = QStringLiteral("English");
    // The fallback's result is not checked: without an English file the language is still
    // returned, with its own texts alone.
    if (name != english)
        language->LoadFallbackFromFile(LanguageFileName(english));
    return language;
}

QString LanguageOwnName(const QString &name)
{
    TLanguage language;
    language.LoadFromFile(LanguageFileName(name));
    const QString ownName = language.GetText(TLanguageSection::General, QStringLiteral("NAME"));
    return ownName.isEmpty() ? name : ownName;
}

std::vector<std::unique_ptr<QTranslator>> LoadQtTexts(const QString &name, const TLanguage &language)
{
    std::vector<std::unique_ptr<QTranslator>> translators;
    translators.push_back(std::make_unique<TQtTextGaps>(language));
    const QLocale locale = LanguageLocale(name);
    // The locale must really be of the language asked for; otherwise Qt's dialogs would speak
    // another one. Such a name gets the gap texts alone.
    if (QLocale::languageToString(locale.language()) != name)
        return translators;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" gathers the base modules' catalogues; the web engine's stands apart.
    for (const QString &catalogue : {QStringLiteral("qt"), QStringLiteral("qtwebengine")}) {
        auto translator = std::make_unique<QTranslator>();
        // For German this looks for files such as "qt_de" in Qt's folder. A catalogue that is not
        // installed is left out without stopping the other.
        if (translator->load(locale, catalogue, QStringLiteral("_"), folder))
            translators.push_back(std::move(translator));
    }
    return translators;
}
