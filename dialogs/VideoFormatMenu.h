#pragma once

#include <QList>
#include <QString>

// The state of the add window's list of a video page's formats: which entry is in which radio group and
// which is checked. The window draws its menu from it; the picking rules live here so that they can be
// driven without a menu on screen.
class TVideoFormatMenu
{
public:
    static constexpr int TitleTag = 0;
    static constexpr int Mp3Tag = -33;

    struct Entry
    {
        QString Caption;
        QString Hint;
        int Tag = TitleTag; // the format id, TitleTag or Mp3Tag
        int Group = 0;      // radio group; 0 for the title
        bool Checked = false;
        bool SeparatorBefore = false;
    };

    // What a pick asks of the window besides redrawing the checks.
    struct PickOutcome
    {
        bool TakeMusicCategory = false;
        bool LookForConverter = false;
    };

    // Rebuilds from the page's format lines ("title|0" first, then "caption|id" a line). An empty answer
    // keeps the entries as they are and returns false.
    bool Build(const QString &formatLines, const QString &mp3Caption);
    void Clear();

    const QList<Entry> &Entries() const { return entries; }
    bool AudioFormatChecked() const { return audioChecked; }

    // The user clicked entry `index`; its check mark flips and the radio and pairing rules follow.
    PickOutcome Pick(qsizetype index, bool mayTakeMusicCategory);

    // The checked captions, a CR LF between two, "" when nothing is chosen.
    QString ChosenText() const;
    QString TitleCaption() const;

private:
    bool isFormat(qsizetype index) const { return entries[index].Tag > 0; }
    bool isAudio(qsizetype index) const;
    void setChecked(qsizetype index, bool checked);
    qsizetype firstAudioWith(const QString &word) const;
    void pairBySecondWord();

    QList<Entry> entries;
    bool audioChecked = false;
};
