// The proxy editor: what it shows for a new and a stored proxy, the type rule, the check of OK, the
// system proxy import and the record line it gives back.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "ModalScript.h"
#include "OptionsFormFixture.h"
#include "dialogs/ProxyInfoF.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/ProxyList.h"

using namespace Qt::StringLiterals;

namespace {

using EditorStep = std::function<void(TProxyInfoForm &)>;

// Drives the modal editor by scripted steps. The record is passed in and out as one tagged line,
// and the result is 1 after an accepted OK and 2 after a cancel.
class ProxyInfoFormTest : public OptionsFormFixture
{
protected:
    // Runs the editor over record with the steps; gives the result, record as the editor left it.
    int edit(QString &record, qint32 defaultID, QList<EditorStep> steps)
    {
        TProxyInfoForm editor(mainForm, &owner);
        // Has to be set up before Execute, which does not return until the editor is closed.
        ModalScript<TProxyInfoForm> script(std::move(steps));
        return editor.Execute(record, defaultID);
    }

    static void fill(TProxyInfoForm &editor, int type, const QString &server, const QString &port)
    {
        // The type comes first, because its handler may propose a port of its own while the server
        // is empty. Filled in earlier, the port would be overwritten.
        editor.ProxyTypeComboBox->setCurrentIndex(type);
        editor.ProxyTypeComboBoxChange();
        editor.ProxyServerEdit->setText(server);
        editor.ProxyPortEdit->setText(port);
    }
};

} // namespace

TEST(ParseProxySetting, FindsTheSchemesEntryOrNothing)
{
    // Entries are separated by a semicolon or a blank. An address without a scheme serves the one
    // asked for, and a missing or unreadable port becomes 3128. If no entry fits, the host is
    // empty and the port 0.
    struct Case
    {
        QString setting;
        QString scheme;
        QString host;
        int port;
    } cases[] = {
        {u"http=10.1.1.1:8080;ftp=10.1.1.2:21"_s, u"http"_s, u"10.1.1.1"_s, 8080},
        {u"http=10.1.1.1:8080;ftp=10.1.1.2:21"_s, u"ftp"_s, u"10.1.1.2"_s, 21},
        {u"http=10.1.1.1:8080 ftp=10.1.1.2:21"_s, u"ftp"_s, u"10.1.1.2"_s, 21},
        {u"10.1.1.1"_s, u"http"_s, u"10.1.1.1"_s, 3128},
        {u"h:abc"_s, u"http"_s, u"h"_s, 3128},
        {u""_s, u"http"_s, u""_s, 0},
        {u"ftp=10.1.1.2:21"_s, u"http"_s, u""_s, 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE((test.setting + u" / "_s + test.scheme).toStdString());
        // Values no case expects, so an output left unwritten on the way out is noticed.
        QString host = u"left over"_s;
        int port = 99;
        ParseProxySetting(test.setting, test.scheme, host, port);
        EXPECT_EQ(host, test.host);
        EXPECT_EQ(port, test.port);
    }
}

TEST_F(ProxyInfoFormTest, ANewProxyStartsResetAndOKGivesTheLineInTagOrder)
{
    // An empty record is what makes this a new proxy; the title and the enabled import button
    // depend on it.
    QString record;
    const int result = edit(record, 7, {[](TProxyInfoForm &editor) {
                                EXPECT_EQ(editor.windowTitle(), u"New proxy server");
                                EXPECT_EQ(editor.ProxyPortLabel->text(), u"Port:");
                                EXPECT_EQ(editor.ProxyTypeComboBox->count(), 5);
                                EXPECT_EQ(editor.ProxyTypeComboBox->currentIndex(), 0);
                                EXPECT_EQ(editor.ProxyPortEdit->text(), u"3128");
                                EXPECT_EQ(editor.ProxyPortEdit->maxLength(), 7);
                                EXPECT_EQ(editor.ProxyPasswordEdit->echoMode(), QLineEdit::Password);
                                EXPECT_TRUE(editor.DontUseProxyCasheCheckBox->isChecked());
                                EXPECT_FALSE(editor.UseFTPProxyPasvModeCheckBox->isEnabled());
                                EXPECT_TRUE(editor.FindProxyButton->isEnabled());
                                fill(editor, 3, u"socks.lan"_s, u"1081"_s);
                                editor.ProxyUserEdit->setText(u"ann"_s);
                                editor.ProxyPasswordEdit->setText(u"pw"_s);
                                editor.UseFTPProxyPasvModeCheckBox->setChecked(true);
                                editor.DontUseProxyCasheCheckBox->setChecked(false);
                                editor.OkSpeedButton->click();
                            }});
    EXPECT_EQ(result, 1);
    // The id is the default passed in, since a new proxy has none. The two check boxes are written
    // as 0 or 1 at the end.
    EXPECT_EQ(record, u"<id>7</id><server>socks.lan</server><port>1081</port><user>ann</user>"
                      "<password>pw</password><type>3</type><nocache>0</nocache><pasv>1</pasv>");
}

// What cannot be read falls back separately for each tag: the id to the default passed in, here 1,
// the type to 0, nocache to 1 and pasv to 0. Type 9 is a number, but the list has five entries, so
// it becomes 0 as well.
TEST_F(ProxyInfoFormTest, AStoredLineIsReadByItsTagsWithDefaultsForWhatIsNoNumber)
{
    struct Case
    {
        const char *name;
        QString record;
        QString expected; // after OK without changes
    } cases[] = {
        {"complete",
         u"<id>4</id><server>web.lan</server><port>8080</port><user>u</user><password>p</password>"
         "<type>1</type><nocache>0</nocache><pasv>1</pasv>"_s,
         u"<id>4</id><server>web.lan</server><port>8080</port><user>u</user><password>p</password>"
         "<type>1</type><nocache>0</nocache><pasv>1</pasv>"_s},
        {"no id, bad numbers",
         u"<server>web.lan</server><port>8080</port><type>x</type><nocache>?</nocache>"
         "<pasv>y</pasv>"_s,
         u"<id>1</id><server>web.lan</server><port>8080</port><user></user><password></password>"
         "<type>0</type><nocache>1</nocache><pasv>0</pasv>"_s},
        {"a type out of the list", u"<id>2</id><server>socks.lan</server><port>1</port><type>9</type>"_s,
         u"<id>2</id><server>socks.lan</server><port>1</port><user></user><password></password>"
         "<type>0</type><nocache>1</nocache><pasv>0</pasv>"_s},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        QString record = test.record;
        const int result = edit(record, 1, {[](TProxyInfoForm &editor) {
                                    EXPECT_EQ(editor.windowTitle(), u"Proxy server");
                                    EXPECT_FALSE(editor.FindProxyButton->isEnabled());
                                    editor.OkSpeedButton->click();
                                }});
        EXPECT_EQ(result, 1);
        EXPECT_EQ(record, test.expected);
    }

    // Without steps the editor closes as cancelled and the caller's line has to stay untouched.
    QString record = cases[0].record;
    EXPECT_EQ(edit(record, 1, {}), 2); // cancelled
    EXPECT_EQ(record, cases[0].record);
}

TEST_F(ProxyInfoFormTest, TheTypeRuleSetsThePasswordThePassiveModeAndTheProposedPort)
{
    // A port is proposed only while the server is empty, and a single blank counts as empty. With
    // web.lan entered, the 5 stays although the type changes. Type 4 proposes no port and clears
    // the box.
    struct Case
    {
        int type;
        const char *server;
        const char *port; // after the change, the port box held "5"
        bool password;
        bool passive;
    } cases[] = {
        {0, "", "3128", true, false},  {1, "", "80", true, true}, {2, "", "1080", false, true},
        {3, "", "1080", true, true},   {4, "", "", true, true},   {1, "web.lan", "5", true, true},
        {2, " ", "1080", false, true},
    };
    QString record;
    edit(record, 1, {[&](TProxyInfoForm &editor) {
             for (const Case &test : cases) {
                 SCOPED_TRACE(test.type);
                 // Ticked anew before each change, so that type 0, which has no passive mode, must
                 // also remove the tick and not just disable the box. Other types keep it.
                 editor.UseFTPProxyPasvModeCheckBox->setChecked(true);
                 editor.ProxyServerEdit->setText(QLatin1String(test.server));
                 editor.ProxyPortEdit->setText(u"5"_s);
                 editor.ProxyTypeComboBox->setCurrentIndex(test.type);
                 editor.ProxyTypeComboBoxChange();
                 EXPECT_EQ(editor.ProxyPortEdit->text(), QLatin1String(test.port));
                 EXPECT_EQ(editor.ProxyPasswordEdit->isEnabled(), test.password);
                 EXPECT_EQ(editor.UseFTPProxyPasvModeCheckBox->isEnabled(), test.passive);
                 EXPECT_EQ(editor.UseFTPProxyPasvModeCheckBox->isChecked(), test.passive);
             }
         }});
}

TEST_F(ProxyInfoFormTest, QuestionableDataAsksAndOnlyYesKeepsItAsTyped)
{
    // The port has to be a number in range and the server more than blanks. Either failing is
    // enough to ask.
    struct Case
    {
        const char *server;
        const char *port;
        bool asks;
    } cases[] = {
        {"web.lan", "8080", false}, {"10.1.1.1", "3128", false},
        {"h", "0", true},           {"web.lan", "x", true},
        {"", "80", true},           {"   ", "80", true},
        {"web.lan", "-1", true},    {"web.lan", "</port>", true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.server) + ":" + test.port);
        for (const int answer : {MessageBoxNo, MessageBoxYes}) {
            services.MainWindow.Calls.clear();
            services.MainWindow.MessageBoxAnswers = {answer};
            bool stayedOpen = false;
            QString record;
            // The second step is reached only if OK did not close the editor. It records that and
            // cancels, since the editor would otherwise stay open.
            const int result =
                edit(record, 3,
                     {[&](TProxyInfoForm &editor) {
                          fill(editor, 0, QLatin1String(test.server), QLatin1String(test.port));
                          editor.OkSpeedButton->click();
                      },
                      [&](TProxyInfoForm &editor) {
                          stayedOpen = true;
                          editor.CancelSpeedButton->click();
                      }});
            // Unquestioned data is kept whatever answer lies ready, because no box is shown to use
            // it.
            const bool kept = !test.asks || answer == MessageBoxYes;
            EXPECT_EQ(result, kept ? 1 : 2);
            EXPECT_EQ(stayedOpen, !kept);
            if (kept) {
                // Yes keeps the text unchanged: three blanks are not trimmed, and a port typed as
                // </port> must come back whole although it looks like the record's own closing
                // tag.
                EXPECT_EQ(ProxyRecordValue(record, u"server"_s), QLatin1String(test.server));
                EXPECT_EQ(ProxyRecordValue(record, u"port"_s), QLatin1String(test.port));
            }
            const QStringList asked = services.MainWindow.callsStartingWith(u"ShowMessageBox"_s);
            // Stops the test here on a wrong count, as the next check reads the first entry.
            ASSERT_EQ(asked.size(), test.asks ? 1 : 0);
            if (test.asks) {
                EXPECT_EQ(asked[0], u"ShowMessageBox(0, Error, "_s +
                                        mainForm.LanguageText(TLanguageSection::UserMessages, 14282) +
                                        u", 30, YES NO, NO)"_s);
            }
        }
    }
}

// A port names one of 1 to 65535: a number beyond asks as any questionable data does, and No keeps the
// editor open with nothing listed.
TEST_F(ProxyInfoFormTest, APortBeyond65535IsQuestionable)
{
    // The edge is tested from both sides, 65535 and 65536. The last number has seven digits, as
    // many as the port box accepts.
    const struct
    {
        const char *port;
        bool asks;
    } cases[] = {{"1", false}, {"65535", false}, {"65536", true}, {"3128475", true}};
    for (const auto &test : cases) {
        SCOPED_TRACE(test.port);
        services.MainWindow.Calls.clear();
        services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
        QString record;
        const int result = edit(record, 3,
                                {[&](TProxyInfoForm &editor) {
                                     fill(editor, 0, u"web.lan"_s, QLatin1String(test.port));
                                     editor.OkSpeedButton->click();
                                 },
                                 [](TProxyInfoForm &editor) { editor.CancelSpeedButton->click(); }});
        EXPECT_EQ(result, test.asks ? 2 : 1);
        EXPECT_EQ(services.MainWindow.callsStartingWith(u"ShowMessageBox"_s).size(), test.asks ? 1 : 0);
        // The record stays empty after the cancel, so nothing of the refused entry reaches the
        // caller.
        EXPECT_EQ(record.isEmpty(), test.asks);
    }
}

TEST_F(ProxyInfoFormTest, TheImportTakesTheSystemProxyOfTheTypesSchemeForNewProxiesOnly)
{
    FakeSystemFacilities system;
    // One address is written as a link with a scheme and a closing slash, the other bare. Both
    // must end up as a plain host and port.
    system.Environment = {{u"http_proxy"_s, u"http://10.1.1.1:8080/"_s}, {u"ftp_proxy"_s, u"10.1.1.2:21"_s}};
    // Types 0 and 2 take the http entry, type 4 the ftp one.
    struct Case
    {
        int type;
        const char *server;
        const char *port;
    } cases[] = {{0, "10.1.1.1", "8080"}, {2, "10.1.1.1", "8080"}, {4, "10.1.1.2", "21"}};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.type);
        QString record;
        edit(record, 1, {[&](TProxyInfoForm &editor) {
                 // The boxes are filled beforehand, so the import has to replace what was typed
                 // and not just fill gaps.
                 fill(editor, test.type, u"before"_s, u"1"_s);
                 editor.FindProxyButton->click();
                 EXPECT_EQ(editor.ProxyServerEdit->text(), QLatin1String(test.server));
                 EXPECT_EQ(editor.ProxyPortEdit->text(), QLatin1String(test.port));
                 editor.OkSpeedButton->click();
             }});
    }

    // With no variable set, the search finds nothing, and the typed server and port must not be
    // cleared.
    system.Environment.clear(); // nothing found: nothing changes
    QString record;
    edit(record, 1, {[&](TProxyInfoForm &editor) {
             fill(editor, 0, u"before"_s, u"1"_s);
             editor.FindProxyButton->click();
             EXPECT_EQ(editor.ProxyServerEdit->text(), u"before");
             EXPECT_EQ(editor.ProxyPortEdit->text(), u"1");
         }});
}
