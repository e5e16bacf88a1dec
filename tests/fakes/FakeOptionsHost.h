/*
 * Answers the options' questions to their host from public fields and keeps what the options told
 * it. A test sets the answers first, runs the options code, then reads the counters, texts and
 * autorun list. Nothing is shown and no system setting is changed.
 */
#pragma once

#include "foundation/ProgrammOptions.h"

// A main window for the options: answers the connection-type window as scripted and records what it
// was asked.
class FakeOptionsHost final : public TOptionsHost
{
public:
    QString StartupCountryCode() override { return countryCode; }
    QString GuessLanguage() override { return guessedLanguage; }
    TConnectionTypeAnswer ShowConnectionTypeWindow(const TConnectionTypeWindowTexts &texts,
                                                   const QStringList &typeNames,
                                                   const QString &preferredLanguage) override
    {
        ++connectionTypeWindowShown;
        // Texts and type names are those of the latest showing only, while the counter covers all
        // of them.
        shownTexts = texts;
        shownTypeNames = typeNames;
        // The user keeps the preselected language unless the script names another.
        return {answerModalResult, answerEntry,
                answerLanguage.isEmpty() ? preferredLanguage : answerLanguage};
    }
    bool UserIsBrowsing() override { return userIsBrowsing; }
    void SetAutorun(bool enable) override { autorunCalls.append(enable); }
    void NotifyOptionsChanged() override { ++optionsChangedNotices; }
    bool IsHistoryView() override { return historyView; }
    QList<TListViewColumn> ListViewColumns() override { return listViewColumns; }
    QList<TListViewColumn> LogListViewColumns() override { return logListViewColumns; }
    QString LanguageText(int section, int id) override
    {
        // The text spells out its own origin, so a test can tell which one was used: section 2
        // with id 15 gives "text 2/15".
        return QStringLiteral("text %1/%2").arg(section).arg(id);
    }

    QString countryCode = QStringLiteral("DE");
    QString guessedLanguage = QStringLiteral("English");
    int answerModalResult = 1;
    int answerEntry = 6;
    // Empty means that the user keeps the preselected language, so an empty choice itself cannot
    // be scripted.
    QString answerLanguage;
    bool userIsBrowsing = false;
    bool historyView = false;
    QList<TListViewColumn> listViewColumns;
    QList<TListViewColumn> logListViewColumns;

    int connectionTypeWindowShown = 0;
    TConnectionTypeWindowTexts shownTexts;
    QStringList shownTypeNames;
    // Holds each requested state in order, so switching on and then off leaves true, false.
    QList<bool> autorunCalls;
    int optionsChangedNotices = 0;
};
