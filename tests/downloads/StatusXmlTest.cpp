#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include "FakeServices.h"
#include "downloads/DownloadFileData.h"
#include "foundation/ProgrammOptions.h"

class StatusXml : public ::testing::Test
{
protected:
    StatusXml()
    {
        record.SaveDir = QStringLiteral("/dl/");
        record.SetURL(QStringLiteral("http://files.example.org/a/setup.exe"));
        record.State = StateDownloading;
        record.ResumeMode = 2;
        record.Size = 5000000000;
        record.DownloadedSize = 1234;
        record.Speed = 4096;
        record.DownloadTime = 61;
        record.NodeID = 3;
    }
    QString xml()
    {
        QString text;
        record.GetStatusXml(text);
        return text;
    }

    FakeServices services;
    TProgrammOptions options;
    TDownloadFileData record{0, nullptr, &options, false};
};

TEST_F(StatusXml, WritesEveryElementInOrderWithoutBlanks)
{
    record.UploadedSize = 77;
    record.TimeLeft = 0.5;
    record.Comment = QStringLiteral("a<b & c");
    record.Date = toDateTimeValue(QDateTime(QDate(2024, 3, 9), QTime(17, 5, 4)));
    EXPECT_EQ(xml(), QStringLiteral("<state>3</state><url>http://files.example.org/a/setup.exe</url>"
                                    "<resumemode>2</resumemode><saveto>/dl/setup.exe</saveto>"
                                    "<size>5000000000</size><downloadedsize>1234</downloadedsize>"
                                    "<uploadedsize>77</uploadedsize><speed>4096</speed><time>61</time>"
                                    "<timeleft>43199</timeleft><description>a<b & c</description>"
                                    "<categoryid>3</categoryid><date>03/09/2024 17:05:04</date>"));
}

TEST_F(StatusXml, LeavesOutZeroUploadAndDateAndShortensMidnight)
{
    EXPECT_FALSE(xml().contains(u"<uploadedsize>"));
    EXPECT_FALSE(xml().contains(u"<date>"));

    record.Date = toDateTimeValue(QDateTime(QDate(2024, 12, 31), QTime(0, 0)));
    EXPECT_TRUE(xml().endsWith(u"<date>12/31/2024</date>")) << xml().toStdString();
}

TEST_F(StatusXml, DateIgnoresTheProcessLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    record.Date = toDateTimeValue(QDateTime(QDate(2024, 3, 9), QTime(8, 0, 1)));
    const QString text = xml();
    QLocale::setDefault(previous);
    EXPECT_TRUE(text.endsWith(u"<date>03/09/2024 08:00:01</date>")) << text.toStdString();
}
