#pragma once

#include <QString>

class QDateTime;

// Fills one copy of the export template's download block; "{url}" fills its first two occurrences, every
// other placeholder only its first.
void FillExportTemplate(const QString &Template, const QString &Name, const QString &URL, const QString &Size,
                        const QString &Category, const QString &SaveTo, const QString &AddDate,
                        const QString &DownloadDate, const QString &Description, QString &Row);

// The page template "html.htm" beside the program, cut at its download block; all parts empty unless it
// holds both markers in order.
struct TExportTemplate
{
    bool Found = false; // the file could be read
    bool Cut = false;   // it holds both markers
    QString Head;
    QString Block; // from the start marker's first character to the end marker's last
    QString Tail;
};
TExportTemplate ReadExportTemplate();
// Fills the placeholders of the whole page.
QString FillExportPage(QString page, const QString &listName, qsizetype count);

// A date and time as the exports show it: the user's short date and long time, the date alone at midnight.
QString ExportDateTimeText(const QDateTime &moment);

// Writes text as UTF-8 with CR LF line ends, replacing fileName whole; false with the system's error text.
bool SaveExportFile(const QString &fileName, QString text, QString *error);
