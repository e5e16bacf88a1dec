// The splash, about and skin-about windows.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/AboutF.h"
#include "dialogs/AboutSkinF.h"
#include "dialogs/SplashF.h"
#include "fakes/FakeMainForm.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Regk4z.h"

using namespace Qt::StringLiterals;

// Steers the splash, about and skin-about windows from outside and reads the result from their
// public members. One splash test works through the stored settings, the skin test through a
// picture file in the skin folder, and the about tests through a fake main form that a fixture
// supplies with two English texts. Settings, flags and texts are set before a window is built,
// because some checks follow directly on its construction.
TEST(SplashForm, OnlyTheValueZeroKeepsTheSplashHidden)
{
    TestFolders folders;
    const std::pair<QString, int> cases[] = {{u"0"_s, 0}, {u"1"_s, 1}, {QString(), 1}, {u"abc"_s, 1}};
    for (const auto &[value, tag] : cases) {
        SCOPED_TRACE(value.toStdString());
        AppSettingsStore().WriteSetting(u"IShowSplash"_s, value);
        EXPECT_EQ(TSplashForm().Tag, tag);
    }
    // A store that cannot be read shows it.
    const QString store = AppSettingsStore().UserFilePath();
    // A directory under the store's own file name cannot be opened as a file, whatever rights the
    // user has. The file has to go first, or mkpath could not take its name.
    QFile::remove(store);
    ASSERT_TRUE(QDir().mkpath(store));
    EXPECT_EQ(TSplashForm().Tag, 1);
}

TEST(SplashForm, AQuestionAskedMeanwhileHidesThePicture)
{
    TestFolders folders;
    TSplashForm splash;
    splash.show();
    QWidget question;
    question.show();
    question.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&question));
    EXPECT_FALSE(splash.isVisible());
}

class AboutForm : public ::testing::Test
{
protected:
    AboutForm()
    {
        TLanguage english;
        english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
        for (int id : {32407, 32408})
            mainForm.LanguageTexts[{TLanguageSection::OtherForms, id}] = english.GetText(TLanguageSection::OtherForms, id);
    }

    // Declared first, so the folders exist before the services and the main form and outlive them.
    TestFolders folders;
    FakeServices services;
    FakeMainForm mainForm;
};

TEST_F(AboutForm, TheTitleNamesThePortableCopyAndTheMenusCopyVersionAndAddress)
{
    for (const bool portable : {false, true}) {
        // Set before construction, since the title is checked without showing the window. The loop
        // ends on true, so the window built after it is a portable copy too.
        AppContext().PortableMode = portable;
        TAboutForm window(mainForm, {});
        EXPECT_EQ(window.TitleLabel->text(), portable ? u"Tarvelo Portable"_s : u"Tarvelo"_s);
    }
    TAboutForm window(mainForm, {});
    window.show();
    EXPECT_EQ(window.CopyVersion->text(), u"Copy version"_s);
    window.CopyVersion->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), u"7.1.4.1737"_s);
    EXPECT_EQ(mainForm.OwnClipboardText, u"7.1.4.1737"_s);
    window.MenuItem1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), MakerPages.SupportMail);
}

TEST_F(AboutForm, TheLinksRunTheMainWindowsCommandsAndALinkWithoutOneIsHidden)
{
    QStringList ran;
    TAboutForm window(mainForm, {.HomePage = [&] { ran << u"home"_s; }, .Email = [&] { ran << u"mail"_s; }, .TermsOfUse = {}});
    // A child of an unshown window never counts as visible: without this the check on TermsLabel
    // would prove nothing.
    window.show();
    EXPECT_FALSE(window.TermsLabel->isVisible());
    for (QLabel *link : {window.HomePageLabel, window.EmailLabel}) {
        ASSERT_TRUE(link->isVisible());
        emit link->linkActivated(u"#"_s);
    }
    EXPECT_EQ(ran, (QStringList{u"home"_s, u"mail"_s}));
}

TEST(AboutSkinForm, TheSkinsPictureShowsUntilClickedAndWithoutOneNothingShows)
{
    TestFolders folders;
    FakeMainForm mainForm;
    TAboutSkinForm missing(mainForm);
    EXPECT_FALSE(missing.Execute());
    EXPECT_FALSE(missing.isVisible());

    QDir().mkpath(AppContext().SkinDir);
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(AppContext().SkinDir + u"about.bmp"_s, "BMP"));
    TAboutSkinForm window(mainForm);
    bool shown = false;
    // Execute returns only after the window closes, so the click is queued beforehand and runs
    // inside its event loop; without it the test would hang.
    QTimer::singleShot(0, &window, [&] {
        shown = window.isVisible();
        QTest::mouseClick(window.Image, Qt::LeftButton);
    });
    EXPECT_TRUE(window.Execute());
    EXPECT_TRUE(shown);
    EXPECT_FALSE(window.isVisible());
}
