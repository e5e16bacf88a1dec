/*
 * Keeps the answers to the same-file question per second-level domain and makes a file name from
 * an MP3's tags. The window's methods hand its SameFileAnswers list to the free functions, which
 * store and search plain text entries.
 */
#include "mainwindow/MediaHelpers.h"

#include "foundation/ExtFunc.h"
#include "integration/Mp3Tags.h"
#include "mainwindow/MainF.h"

QString SecondLevelDomain(const QString &host)
{
    QString domain = host.startsWith(u'.') ? host.mid(1) : host;
    const qsizetype last = domain.lastIndexOf(u'.');
    const qsizetype before = last > 0 ? domain.lastIndexOf(u'.', last - 1) : -1;
    return before < 0 ? domain : domain.mid(before + 1);
}

void RememberSameFileAnswer(QStringList &answers, const QString &host, int answer)
{
    answers.append(SecondLevelDomain(host).toLower() + u' ' + QString::number(answer));
}

int RecalledSameFileAnswer(const QStringList &answers, const QString &host)
{
    const QString domain = SecondLevelDomain(host).toLower();
    // Any entry starts with an empty text, so a host without a domain would otherwise get the
    // first answer stored.
    if (domain.isEmpty())
        return 0;
    for (const QString &entry : answers) {
        if (entry.startsWith(domain)) {
            const QChar last = entry.back();
            return last.isDigit() ? last.digitValue() : 0;
        }
    }
    return 0;
}

void TMainForm::RememberSameFileAnswer(const QString &host, int answer)
{
    ::RememberSameFileAnswer(SameFileAnswers, host, answer);
}

int TMainForm::RecalledSameFileAnswer(const QString &host) const
{
    return ::RecalledSameFileAnswer(SameFileAnswers, host);
}

QString TMainForm::Mp3NameFromTags(const QString &fileName)
{
    const TMp3NameTags tags = ReadMp3NameTags(fileName);
    if (tags.Title.isEmpty())
        return {};
    // Artist "A" and title "T" give "A - T.mp3"; the album stands in for a missing artist, and
    // without both the title stands alone.
    const QString prefix = !tags.Artist.isEmpty() ? tags.Artist : tags.Album;
    const QString name = prefix.isEmpty() ? tags.Title : prefix + QStringLiteral(" - ") + tags.Title;
    // A tag is no path: "AC/DC" must not make a folder.
    return CleanOutsideFileName(name + QStringLiteral(".mp3"));
}
