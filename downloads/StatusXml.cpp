#include "downloads/DownloadFileData.h"

namespace {

// One second as a fraction of a day, as the plug-ins' readers divide by it: slightly above 1/86400, so
// a whole number of seconds comes out one lower.
constexpr double secondAsDayFraction = 1.15740740740741e-5;

QString element(const char *name, const QString &value)
{
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), value);
}

} // namespace

// The plug-ins read these elements as they are: no value is escaped.
void TDownloadFileData::GetStatusXml(QString &Xml)
{
    Xml = element("state", QString::number(State)) + element("url", GetCurrentURL()) +
          element("resumemode", QString::number(ResumeMode)) + element("saveto", GetTargetPath()) +
          element("size", QString::number(Size)) + element("downloadedsize", QString::number(DownloadedSize));
    if (UploadedSize > 0)
        Xml += element("uploadedsize", QString::number(UploadedSize));
    Xml += element("speed", QString::number(Speed)) + element("time", QString::number(DownloadTime)) +
           element("timeleft", QString::number(static_cast<qint64>(TimeLeft / secondAsDayFraction))) +
           element("description", Comment) + element("categoryid", QString::number(NodeID));
    if (Date > 0)
        Xml += element("date", formatFixedDateTime(Date));
}
