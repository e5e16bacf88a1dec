#pragma once

#include <QString>
#include <QStringList>

class TMainForm;

// Whether offered is a newer program version than current: the first two fields and the last one are
// compared as numbers ("7.1.4.1737" and "7.1.1737" both read 7, 1, 1737); false when either has no ".",
// or a field that is no number.
bool IsNewerVersion(const QString &current, const QString &offered);

// The update service's answer, "version.txt" of the temporary folder: the check's counters, the values
// the service hands the program (banners turned off, portal data, a value to send back), the plug-in
// updates and the offer of a newer version. Made for one reply and dropped after it.
class TUpdateReply final
{
public:
    // showNotices: the notices of a manual check are shown (never after a scheduled or background one).
    TUpdateReply(TMainForm &form, bool showNotices);

    void ProcessUpdateReply();

private:
    // False when the reply cannot be read.
    bool processReply();
    void countInstall();
    // The reply's lines, the file deleted; empty when it is missing or empty.
    QStringList takeReplyLines() const;
    void keepCheckDates();
    // What follows the version line: the installer's address, the notes and the service's values; the
    // plug-in list only while no new version is offered.
    void readReplyText(const QStringList &lines, bool newer);
    void checkPluginUpdates(const QString &text);
    void notice(int icon, const QString &caption, const QString &text);
    void offerNewVersion(const QString &version);

    TMainForm &form;
    bool notices;
    QString notes;
};
