#pragma once

#include <QString>
#include <QStringList>

// The last two dot-separated labels of host without a leading "."; a host with fewer than two dots whole.
QString SecondLevelDomain(const QString &host);
// Appends "<lower-case second-level domain> <answer>" to answers, the main window's memory of the
// same-file question for this run.
void RememberSameFileAnswer(QStringList &answers, const QString &host, int answer);
// The answer kept for host's second-level domain: the last character of the first entry that begins
// with it, read as a digit; 0 when none matches or that character is not a digit.
int RecalledSameFileAnswer(const QStringList &answers, const QString &host);
