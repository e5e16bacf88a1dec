#pragma once

#include <QString>
#include <QStringList>

// The user's referer rules: each names a site text and the referer to send for addresses that hold it.
// Read once at start-up; a changed file counts from the next start.
class TRefererList
{
public:
    // Loads the rules of the file at filePath; a missing or unreadable file gives no rules.
    explicit TRefererList(const QString &filePath);

    // The first rule whose site occurs in the lower-cased url sets referer (empty for "none"); without
    // one, referer stays as the caller passed it.
    void GetReferer(const QString &url, QString &referer) const;

private:
    void addRule(const QString &line);

    QStringList Sites; // lower case, parallel to Templates
    QStringList Templates;
};

// The rules file start-up loads: "referers.txt" of the data folder where the user has one, else the one
// installed beside the program.
QString RefererRulesPath();
