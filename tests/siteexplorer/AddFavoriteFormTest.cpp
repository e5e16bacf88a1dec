// The add-favourite window over a favourites list of a test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "FakeServices.h"
#include "TestFolders.h"
#include "fakes/FakeMainForm.h"
#include "siteexplorer/AddFavoriteF.h"
#include "siteexplorer/MyFavorites.h"

namespace {

class AddFavorite : public ::testing::Test
{
protected:
    AddFavorite()
    {
        mainForm.LanguageTexts.insert({TLanguageSection::OtherForms, 31995}, QStringLiteral("Replace it?"));
        mainForm.LanguageTexts.insert({TLanguageSection::OtherForms, 31997}, QStringLiteral("Enter a name"));
        mainForm.LanguageTexts.insert({TLanguageSection::OtherForms, 31998}, QStringLiteral("Name taken"));
        favorites.Add(-1, 0, FavoriteFolder, QStringLiteral("Work"), {}, {}, {});
        favorites.Add(-1, 1, FavoritePlace, QStringLiteral("Mirror"), QStringLiteral("ftp://old/"), {}, {});
        favorites.Add(-1, 1, FavoriteFolder, QStringLiteral("Deeper"), {}, {}, {});
        form.Favorites = &favorites;
        form.FillFolders(0);
        form.show();
    }
    void type(const QString &name, qint32 folder)
    {
        form.NameEdit->setText(name);
        form.URLEdit->setText(QStringLiteral("ftp://new/"));
        form.UserEdit->setText(QStringLiteral("ann"));
        form.PasswordEdit->setText(QStringLiteral("pw"));
        form.FillFolders(folder);
    }
    QStringList boxes() const { return services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBox")); }

    TestFolders folders;
    FakeServices services;
    FakeMainForm mainForm;
    TMyFavoriteList favorites{folders.root() + QStringLiteral("favorites.xml")};
    TAddFavoriteForm form{mainForm, nullptr};
};

TEST_F(AddFavorite, TheFolderChooserListsTheFoldersDepthFirstIndented)
{
    QStringList rows;
    for (int i = 0; i < form.CategoryComboBoxEx->count(); ++i)
        rows.append(form.CategoryComboBoxEx->itemText(i));
    EXPECT_EQ(rows, (QStringList{"", "Work", "  Deeper"}));
    form.FillFolders(3);
    EXPECT_EQ(form.ChosenFolder(), 3);
}

TEST_F(AddFavorite, ANameOfTheFolderInOtherLettersAsksAndYesOverwritesKeepingTheEntry)
{
    type(QStringLiteral("MIRROR"), 1);
    services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
    form.OkSpeedButton->click();
    EXPECT_EQ(boxes(), QStringList{"ShowMessageBox(3, , Replace it?, 60, YES NO, YES)"});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(favorites.Items.size(), 3u);

    form.OkSpeedButton->click(); // the countdown takes yes
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), 1);
    ASSERT_EQ(favorites.Items.size(), 3u);
    const TMyFavorite &mirror = *favorites.FindByID(2);
    EXPECT_EQ(std::tuple(mirror.Name, mirror.URL, mirror.User, mirror.Password, int(mirror.FavoriteType)),
              std::tuple(QString("MIRROR"), QString("ftp://new/"), QString("ann"), QString("pw"), 1));
    EXPECT_EQ(TMyFavoriteList(favorites.FileName).Items.size(), 3u); // saved
}

TEST_F(AddFavorite, ANewNameIsAddedAndAnEmptyOneRefused)
{
    type(QString(), 3);
    form.OkSpeedButton->click();
    EXPECT_EQ(boxes(), QStringList{"ShowMessageBox(1, , Enter a name, 60, OK, OK)"});
    EXPECT_TRUE(form.isVisible());

    type(QStringLiteral("Mirror"), 3); // another folder's name is free here
    form.OkSpeedButton->click();
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(favorites.Items.size(), 4u);
    EXPECT_EQ(favorites.Items.back()->ParentID, 3);
    EXPECT_EQ(favorites.Items.back()->ID, 4);
}

TEST_F(AddFavorite, EditingRefusesASiblingsNameAndSavesNothing)
{
    favorites.Add(-1, 1, FavoritePlace, QStringLiteral("Other"), {}, {}, {});
    form.Entry = favorites.FindByID(4);
    type(QStringLiteral("mirror"), 1);
    form.OkSpeedButton->click();
    EXPECT_EQ(boxes(), QStringList{"ShowMessageBox(1, , Name taken, 60, OK, OK)"});
    EXPECT_TRUE(form.isVisible());
    type(QStringLiteral("Renamed"), 0);
    form.OkSpeedButton->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(favorites.FindByID(4)->Name, "Renamed");
    EXPECT_EQ(favorites.FindByID(4)->ParentID, 0);
    EXPECT_FALSE(QFile::exists(favorites.FileName));
}

TEST_F(AddFavorite, ANewFolderGoesIntoTheChosenOneUnlessItsNameIsTaken)
{
    const auto answer = [](const QString &name) {
        QTimer::singleShot(0, [name] {
            auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            box->setTextValue(name);
            box->accept();
        });
    };
    form.FillFolders(1);
    answer(QStringLiteral("deeper"));
    form.NewFolderBitBtn->click();
    EXPECT_EQ(boxes(), QStringList{"ShowMessageBox(1, , Name taken, 60, OK, OK)"});
    EXPECT_EQ(form.ChosenFolder(), 3);
    EXPECT_EQ(favorites.Items.size(), 3u);

    form.FillFolders(1);
    answer(QStringLiteral("Fresh"));
    form.NewFolderBitBtn->click();
    ASSERT_EQ(favorites.Items.size(), 4u);
    EXPECT_EQ(favorites.Items.back()->ParentID, 1);
    EXPECT_EQ(favorites.Items.back()->FavoriteType, FavoriteFolder);
    EXPECT_EQ(form.ChosenFolder(), favorites.Items.back()->ID);
    EXPECT_EQ(form.CategoryComboBoxEx->currentText(), "  Fresh");
}

// A password typed into the address is written apart from it, with the login; one the entry was given
// beside the address is the entry's own and stays.
TEST_F(AddFavorite, APasswordTypedIntoTheAddressIsKeptWithTheLoginNotInTheFile)
{
    const struct
    {
        const char *name, *user, *password;
        const char *storedUser, *storedPassword;
    } cases[] = {{"Typed", "", "", "walker", "s3cret pw"}, {"Own", "ann", "pw", "ann", "pw"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form.show();
        form.NameEdit->setText(QString::fromUtf8(c.name));
        form.URLEdit->setText(QStringLiteral("ftp://walker:s3cret%20pw@127.0.0.1:2121/pub/"));
        form.UserEdit->setText(QString::fromUtf8(c.user));
        form.PasswordEdit->setText(QString::fromUtf8(c.password));
        form.FillFolders(0);
        form.OkSpeedButton->click();
        ASSERT_FALSE(form.isVisible());

        QFile file(favorites.FileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("s3cret"));
        const TMyFavoriteList read(favorites.FileName);
        const TMyFavorite *entry = read.FindSibling(QString::fromUtf8(c.name), 0, nullptr);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->URL, QStringLiteral("ftp://walker@127.0.0.1:2121/pub/"));
        EXPECT_EQ(entry->User, QString::fromUtf8(c.storedUser));
        EXPECT_EQ(entry->Password, QString::fromUtf8(c.storedPassword));
    }
}

} // namespace
