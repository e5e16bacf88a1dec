/*
 * Turns the lines of a video page's format answer into menu entries and keeps their radio groups
 * and check marks consistent as the user clicks. Build fills the list, Pick applies one click and
 * ChosenText reads the result back as text. Video entries start in group 1, audio entries in group
 * 2 and the mp3 entry in group 3. Pick moves the audio entries between groups 1 and 2, because a
 * combined format excludes them while a plain video goes with one. The audioChecked flag outlives
 * a single click and stops the automatic choice of an audio partner.
 */
#include "dialogs/VideoFormatMenu.h"

namespace {

// A title of 36 characters or more is cut to 33 plus three dots, so the shown title is at most 36
// long; one of 35 stays whole.
constexpr qsizetype titleCut = 33;
constexpr qsizetype titleLongFrom = 36;
constexpr qsizetype idLength = 10;
constexpr qsizetype descriptorLength = 20;

bool isCombined(const QString &caption)
{
    return caption.contains(QLatin1String("v&&a")) || caption.contains(QLatin1String("v&&&a"));
}

QString secondWord(const QString &caption)
{
    // Empty for a caption of fewer than two words, which pairBySecondWord takes as nothing to
    // pair.
    return caption.split(u' ', Qt::SkipEmptyParts).value(1);
}

// The text after the first double blank of a video caption, up to the next one: what its audio partner shows
// too.
QString fpsDescriptor(const QString &caption)
{
    const qsizetype start = caption.indexOf(QLatin1String("  "));
    if (start < 0)
        return QString();
    // The window of 20 characters includes the leading blanks: "mp4 720p  30fps  12 MB" gives
    // "30fps  12 MB" here and "30fps" after the cut below.
    QString descriptor = caption.mid(start, descriptorLength).trimmed();
    const qsizetype end = descriptor.indexOf(QLatin1String("  "));
    if (end >= 0)
        descriptor.truncate(end);
    return descriptor;
}

} // namespace

void TVideoFormatMenu::Clear()
{
    entries.clear();
    audioChecked = false;
}

bool TVideoFormatMenu::Build(const QString &formatLines, const QString &mp3Caption)
{
    if (formatLines.isEmpty())
        return false;
    Clear();
    // Splitting keeps empty parts, so the list has at least one line and first() below is valid.
    QStringList lines = formatLines.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }

    const qsizetype titleEnd = lines.first().indexOf(QLatin1String("|0"));
    const QString title = titleEnd >= 0 ? lines.first().left(titleEnd) : QString();
    const bool hasTitle = !title.isEmpty();
    if (hasTitle) {
        Entry entry;
        entry.Caption = title.size() >= titleLongFrom ? title.left(titleCut) + QStringLiteral("...") : title;
        entry.Hint = title;
        entries.append(entry);
        lines.removeFirst();
    }

    bool anyAudio = false;
    // The line is taken by value because removing the tabs changes it.
    for (QString line : std::as_const(lines)) {
        line.remove(u'\t');
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0)
            continue;
        const QString caption = line.left(bar).trimmed();
        // A text that is no number, or one too large for an int, gives 0 and the line is dropped;
        // ids must be positive because 0 and -33 mark the title and the mp3 entry.
        const int id = line.mid(bar + 1, idLength).trimmed().toInt();
        if (caption.isEmpty() || id <= 0)
            continue;
        Entry entry;
        entry.Caption = caption;
        entry.Tag = id;
        const bool audio = caption.contains(QLatin1String("audio"));
        entry.Group = audio ? 2 : 1;
        // One separator goes below the title and one above the first audio entry, unless that
        // entry opens the list.
        entry.SeparatorBefore = (hasTitle && entries.size() == 1) || (audio && !anyAudio && !entries.isEmpty());
        anyAudio = anyAudio || audio;
        entries.append(entry);
    }
    if (anyAudio) {
        Entry mp3;
        mp3.Caption = mp3Caption.isEmpty() ? QStringLiteral("Save as mp3") : mp3Caption;
        mp3.Tag = Mp3Tag;
        mp3.Group = 3;
        mp3.SeparatorBefore = true;
        entries.append(mp3);
    }
    return true;
}

bool TVideoFormatMenu::isAudio(qsizetype index) const
{
    // The test for a format comes first, so an mp3 caption containing "audio" is not taken for a
    // stream.
    return isFormat(index) && entries[index].Caption.contains(QLatin1String("audio"));
}

// Checking a radio entry takes the check from the others of its group.
void TVideoFormatMenu::setChecked(qsizetype index, bool checked)
{
    entries[index].Checked = checked;
    if (!checked)
        return;
    for (qsizetype other = 0; other < entries.size(); ++other) {
        if (other != index && entries[other].Group == entries[index].Group)
            entries[other].Checked = false;
    }
}

qsizetype TVideoFormatMenu::firstAudioWith(const QString &word) const
{
    // The blanks make it a whole-word match: "mp4" does not find "mp4a", nor a word at the very
    // start or end of a caption.
    const QString between = u' ' + word + u' ';
    for (qsizetype index = 0; index < entries.size(); ++index) {
        if (isAudio(index) && entries[index].Caption.contains(between))
            return index;
    }
    return -1;
}

// A video and an audio stream are merged into one file: their containers (the second word) must agree.
void TVideoFormatMenu::pairBySecondWord()
{
    QString videoWord;
    QString audioWord;
    for (qsizetype index = 0; index < entries.size(); ++index) {
        if (!isFormat(index) || !entries[index].Checked)
            continue;
        QString &word = isAudio(index) ? audioWord : videoWord;
        if (word.isEmpty())
            word = secondWord(entries[index].Caption);
    }
    if (videoWord.isEmpty() || audioWord.isEmpty() || videoWord == audioWord)
        return;
    // The video decides: with an "mp4" video and a "webm" audio checked, the first mp4 audio takes
    // over; if there is none, both checks stay.
    const qsizetype partner = firstAudioWith(videoWord);
    if (partner >= 0)
        setChecked(partner, true);
}

TVideoFormatMenu::PickOutcome TVideoFormatMenu::Pick(qsizetype index, bool mayTakeMusicCategory)
{
    if (index < 0 || index >= entries.size() || entries[index].Tag == TitleTag)
        return {};
    // The copy below is taken after this flip, so picked.Checked is the new state even if later
    // steps change the entry.
    setChecked(index, !entries[index].Checked);
    const Entry picked = entries[index];
    const bool audio = isAudio(index);
    // Set by a click on an audio entry, even one that unchecks it, and reset only by Clear.
    audioChecked = audioChecked || audio;

    if (picked.Tag != Mp3Tag) {
        const bool combined = isCombined(picked.Caption);
        // After a combined format every stream shares group 1, so a later audio pick replaces it;
        // a plain video puts the audio entries back into group 2, where one can stay checked
        // beside it.
        for (qsizetype other = 0; other < entries.size(); ++other) {
            if (combined && isAudio(other))
                entries[other].Checked = false;
            if (combined && isFormat(other))
                entries[other].Group = 1;
            else if (!combined && !audio && isAudio(other))
                entries[other].Group = 2;
        }
        // The mp3 check survives only the checking of an audio entry.
        if (combined || !audio || !picked.Checked) {
            for (Entry &entry : entries) {
                if (entry.Tag == Mp3Tag)
                    entry.Checked = false;
            }
        }
        // A combined format already carries its sound; a partner would take its place in the one group.
        if (!audioChecked && !combined && picked.Caption.contains(QLatin1String("fps"))) {
            const QString descriptor = fpsDescriptor(picked.Caption);
            // An empty descriptor must not be searched for: it would become two blanks and match
            // unrelated captions.
            const qsizetype partner = descriptor.isEmpty() ? -1 : firstAudioWith(descriptor);
            if (partner >= 0)
                setChecked(partner, picked.Checked);
        }
    } else if (picked.Checked) {
        // Videos lose their check; an audio entry keeps its own only if the user has clicked one
        // before, not if it was merely paired.
        for (qsizetype other = 0; other < entries.size(); ++other) {
            if (isFormat(other) && (!isAudio(other) || !audioChecked))
                entries[other].Checked = false;
        }
        bool anyAudioChecked = false;
        qsizetype firstAudio = -1;
        for (qsizetype other = 0; other < entries.size(); ++other) {
            if (!isAudio(other))
                continue;
            anyAudioChecked = anyAudioChecked || entries[other].Checked;
            if (firstAudio < 0)
                firstAudio = other;
        }
        // Saving as mp3 needs a source, so the first audio entry steps in when none is checked.
        if (!anyAudioChecked && firstAudio >= 0)
            setChecked(firstAudio, true);
    }
    pairBySecondWord();

    PickOutcome outcome;
    // Any video still checked, combined ones included, keeps both requests false.
    if ((audio || picked.Tag == Mp3Tag) && picked.Checked && mayTakeMusicCategory) {
        bool videoChecked = false;
        for (qsizetype other = 0; other < entries.size(); ++other)
            videoChecked = videoChecked || (isFormat(other) && !isAudio(other) && entries[other].Checked);
        outcome.TakeMusicCategory = !videoChecked;
        outcome.LookForConverter = !videoChecked && picked.Tag == Mp3Tag;
    }
    return outcome;
}

QString TVideoFormatMenu::ChosenText() const
{
    if (entries.size() <= 1)
        return QString();
    QStringList captions;
    for (const Entry &entry : entries) {
        // Works on a copy, as replace changes its string; the menu's doubled ampersand becomes
        // single again, so "mp4   v&&a" reads "mp4 v&a".
        if (entry.Checked)
            captions.append(QString(entry.Caption).replace(QLatin1String("   "), QLatin1String(" "))
                                .replace(QLatin1String("&&"), QLatin1String("&")));
    }
    return captions.join(QLatin1String("\r\n")).trimmed();
}

QString TVideoFormatMenu::TitleCaption() const
{
    return !entries.isEmpty() && entries.first().Tag == TitleTag ? entries.first().Caption : QString();
}
