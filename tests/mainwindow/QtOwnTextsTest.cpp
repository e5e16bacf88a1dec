// The windows Qt draws itself (file dialogs, standard buttons) in the language in use.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "CreatedForm.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "services/DialogServices.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/ListFileCommands.h"

using namespace Qt::StringLiterals;

namespace {

// Answers the next modal window of the type with see, which closes it.
template <typename Window>
class QtWindowReader
{
public:
    explicit QtWindowReader(std::function<void(Window &)> see)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, see] {
            if (auto *window = qobject_cast<Window *>(QApplication::activeModalWidget())) {
                timer.stop();
                see(*window);
            }
        });
        timer.start(5);
    }

private:
    QTimer timer;
};

// The title, the labels and the cancel button of the file dialog that Save list as opens.
QStringList saveListAsDialogTexts(TMainForm &form)
{
    QStringList texts;
    QtWindowReader<QFileDialog> reader([&texts](QFileDialog &dialog) {
        for (const QString &text : {dialog.windowTitle(), dialog.labelText(QFileDialog::LookIn),
                                    dialog.labelText(QFileDialog::FileName), dialog.labelText(QFileDialog::FileType),
                                    dialog.labelText(QFileDialog::Reject)})
            texts.append(WithoutMnemonic(text));
        dialog.reject();
    });
    form.ListFiles->SaveListAsAction->trigger();
    return texts;
}

// The standard buttons of the question whether to overwrite a file, cancelled.
QStringList overwriteQuestionButtons(TMainForm &form)
{
    QStringList texts;
    QtWindowReader<QMessageBox> reader([&texts](QMessageBox &box) {
        for (const QMessageBox::StandardButton button :
             {QMessageBox::Yes, QMessageBox::YesToAll, QMessageBox::No, QMessageBox::NoToAll, QMessageBox::Cancel})
            texts.append(WithoutMnemonic(box.button(button)->text()));
        box.button(QMessageBox::Cancel)->click();
    });
    form.AskOverwrite(u"report.pdf"_s);
    return texts;
}

// The type Qt's folder dialog gives the folder child, the dialog opened at its parent folder.
QString folderTypeInFolderDialog(const QString &parent, const QString &child)
{
    QString type;
    QtWindowReader<QFileDialog> reader([&](QFileDialog &dialog) {
        const QFileSystemModel &model = *dialog.findChild<QFileSystemModel *>();
        const auto typeCell = [&] { return model.index(QDir(parent).filePath(child), 2).data().toString(); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !typeCell().isEmpty(); }, 10000));
        type = typeCell();
        dialog.reject();
    });
    AppContext().Dialogs->ChooseFolder(child, parent);
    return type;
}

} // namespace

// The program starts in English and is then switched through the shipped languages: after the start and each
// switch, Qt's file dialog of Save list as, and the standard buttons of the overwrite question read in
// the language in use.
TEST(QtOwnTexts, FileDialogsAndStandardButtonsSpeakTheLanguageInUse)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &) { installShippedLanguages(); });
    TMainForm &form = created.form();
    const struct
    {
        QString language;
        QStringList fileDialog;
        QStringList buttons;
    } cases[] = {
        {u"English"_s,
         {u"Save As"_s, u"Look in:"_s, u"File name:"_s, u"Files of type:"_s, u"Cancel"_s},
         {u"Yes"_s, u"Yes to All"_s, u"No"_s, u"No to All"_s, u"Cancel"_s}},
        {u"German"_s,
         {u"Speichern unter"_s, u"Suchen in:"_s, u"Dateiname:"_s, u"Dateien des Typs:"_s, u"Abbrechen"_s},
         {u"Ja"_s, u"Ja, alle"_s, u"Nein"_s, u"Nein, keine"_s, u"Abbrechen"_s}},
        {u"Russian"_s,
         {u"Сохранить как"_s, u"Перейти к:"_s, u"Имя файла:"_s, u"Типы файлов:"_s, u"Отмена"_s},
         {u"Да"_s, u"Да для всех"_s, u"Нет"_s, u"Нет для всех"_s, u"Отмена"_s}},
        {u"Ukrainian"_s,
         {u"Зберегти як"_s, u"Перегляд в:"_s, u"Ім'я файлу:"_s, u"Тип файлів:"_s, u"Скасувати"_s},
         {u"Так"_s, u"Так для всіх"_s, u"Ні"_s, u"Ні для всіх"_s, u"Скасувати"_s}},
    };
    bool started = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language.toStdString() + (started ? " at start" : " after a switch"));
        if (!started) {
            QAction choice;
            choice.setData(c.language);
            form.LanguageMenu->LanguageMenuItemClick(&choice);
        }
        started = false;
        ASSERT_EQ(form.ProgrammOptions->Language, c.language);
        EXPECT_EQ(saveListAsDialogTexts(form), c.fileDialog);
        EXPECT_EQ(overwriteQuestionButtons(form), c.buttons);
    }
}

// The program switched through the shipped languages: Qt's folder dialog names a folder's type in each, in Qt's
// own word where its catalogue has one (German), else in the language file's.
TEST(QtOwnTexts, TheFolderDialogNamesAFoldersTypeInTheLanguageInUse)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &) { installShippedLanguages(); });
    TMainForm &form = created.form();
    const QString parent = created.folders.root();
    ASSERT_TRUE(QDir(parent).mkpath(u"Archives"_s));
    const std::pair<QString, QString> cases[] = {
        {u"English"_s, u"Folder"_s}, {u"German"_s, u"Verzeichnis"_s}, {u"Russian"_s, u"Папка"_s}, {u"Ukrainian"_s, u"Тека"_s}};
    for (const auto &[language, folder] : cases) {
        SCOPED_TRACE(language.toStdString());
        QAction choice;
        choice.setData(language);
        form.LanguageMenu->LanguageMenuItemClick(&choice);
        ASSERT_EQ(form.ProgrammOptions->Language, language);
        EXPECT_EQ(folderTypeInFolderDialog(parent, u"Archives"_s), folder);
    }
}
