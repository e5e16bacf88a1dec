#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QTranslator;
class TLanguage;

// The installed languages: the program folder's "Languages/" files whose names end in ".lng" in any
// case, each named by its file name up to the first ".lng"; sorted without regard to case. Empty without
// the folder or a file.
QStringList ListLanguages();
// The file of the installed language name (found whatever the case of its extension); without one,
// the name followed by ".lng".
QString LanguageFileName(const QString &name);
// The language name loaded with all its sections into a new object, English answering for the texts its
// file lacks; null when the file is missing or lacks a section, or the name would leave the languages folder.
std::unique_ptr<TLanguage> LoadWholeLanguage(const QString &name);
// The installed language name as it calls itself ("NAME" of its file's General section), so that a user who
// reads only that language finds it; the name itself when the file gives none.
QString LanguageOwnName(const QString &name);
// Qt's own texts in the language name, from Qt's installed translations: its dialogs, standard buttons and
// context menus, and the web view's menus; none for a name no locale's language has. The texts those lack
// come from the language's file, first in the list, so that installed in its order Qt's own win.
std::vector<std::unique_ptr<QTranslator>> LoadQtTexts(const QString &name, const TLanguage &language);
