/*
 * Stores each input list as a small text file that is read and rewritten as a whole. readEntries
 * and writeEntries do the file work for the public functions, and both strip passwords, so neither
 * a loaded list nor a saved one carries them. An addition goes through memory: load, drop the
 * equal entry, put the new one on top, cut to length, write back.
 */
#include "foundation/HistoryFiles.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "foundation/FileOps.h"
#include "foundation/LegacyCodePage.h"
#include "foundation/TextCodec.h"
#include "foundation/URL.h"

namespace {

QString historyPath(const QString &dir, const QString &name)
{
    return (dir.endsWith(u'/') ? dir : dir + u'/') + name + QStringLiteral(".hnt");
}

bool readEntries(const QString &path, QStringList &entries)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    // Lists written by older versions may be in the legacy page.
    QString text = isWellFormedUtf8(bytes) ? QString::fromUtf8(bytes) : decodeLegacyAnsi(bytes);
    text.remove(u'\r');
    // An input history keeps an address as the screen shows it: a login's password stays with the
    // download, never in a list of typed texts (a file of an older version may still hold one).
    entries = URLWithoutPassword(text).split(u'\n');
    // Each entry is written with a newline after it, so "a\nb\n" splits into "a", "b" and an empty
    // piece, which goes here. Even an empty text splits into one piece, so constLast has something
    // to read.
    if (entries.constLast().isEmpty())
        entries.removeLast();
    return true;
}

void writeEntries(const QString &path, const QStringList &entries)
{
    // QSaveFile gathers the data in a temporary file, so the old history stays in place until the
    // commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QByteArray bytes;
    for (const QString &entry : entries)
        bytes += URLWithoutPassword(entry).toUtf8() + '\n';
    CommitWhole(file, bytes);
}

} // namespace

void AddToHistoryFile(const QString &dir, const QString &name, const QString &item, int maxCount)
{
    if (dir.isEmpty() || item.trimmed().isEmpty())
        return;
    const QString path = historyPath(dir, name);
    QStringList entries;
    if (QFileInfo::exists(path))
        readEntries(path, entries);
    const auto sameAs = [](const QString &text) {
        return [text](const QString &entry) { return entry.compare(text, Qt::CaseInsensitive) == 0; };
    };
    // Stored entries have no password, so the item must lose its own before the comparison, or a
    // repeat would go unnoticed.
    const QString shown = URLWithoutPassword(item);
    entries.removeIf(sameAs(shown));
    QString top = shown;
    // With "/home/a/" stored, adding "/home/a" moves "/home/a/" to the top. The reverse is not
    // matched: adding "/home/a/" leaves a stored "/home/a" as a second entry.
    const auto folderForm = std::find_if(entries.begin(), entries.end(), sameAs(shown + u'/'));
    if (folderForm != entries.end()) {
        top = *folderForm;
        entries.erase(folderForm);
    }
    entries.prepend(top);
    // A limit of 0 or less counts as 1, so the entry just added survives.
    while (entries.size() > qMax(maxCount, 1))
        entries.removeLast();
    writeEntries(path, entries);
}

void SaveHistoryFile(const QString &dir, const QString &name, const QStringList &lines)
{
    if (!dir.isEmpty())
        writeEntries(historyPath(dir, name), lines);
}

void LoadHistoryFile(const QString &dir, const QString &name, QStringList &lines, bool onlyExistingFolders)
{
    if (dir.isEmpty())
        return;
    const QString path = historyPath(dir, name);
    if (!QFileInfo::exists(path))
        return;
    if (!readEntries(path, lines)) {
        lines.clear();
        return;
    }
    // Only the caller's list is filtered. The file keeps the entry, so a folder that exists again
    // later is offered again.
    if (onlyExistingFolders)
        lines.removeIf([](const QString &entry) { return !QFileInfo(entry).isDir(); });
}

void ClearHistoryFile(const QString &dir, const QString &name)
{
    if (dir.isEmpty())
        return;
    const QString path = historyPath(dir, name);
    // The file stays, with no bytes in it, which HistoryFilePresent reports as nothing to clear.
    if (QFileInfo::exists(path))
        writeEntries(path, {});
}

bool HistoryFilePresent(const QString &dir, const QString &name)
{
    return QFileInfo(historyPath(dir, name)).size() > 0;
}

const QList<TInputHistory> &InputHistoryNames()
{
    static const QList<TInputHistory> histories = {
        {QStringLiteral("search"), TInputHistoryBox::QuickSearch},
        {QStringLiteral("SearchComboBox"), TInputHistoryBox::HistorySearch},
        {QStringLiteral("SearchStringComboBox"), TInputHistoryBox::None},
        {QStringLiteral("URLComboBox"), TInputHistoryBox::AddWindowAddress},
        {QStringLiteral("SaveToComboBox"), TInputHistoryBox::AddWindowFolder},
        {QStringLiteral("GroupURLComboBox"), TInputHistoryBox::None},
        {QStringLiteral("CatchURLsSearchComboBox"), TInputHistoryBox::None},
        {QStringLiteral("FTPExpURLComboBox"), TInputHistoryBox::ExplorerAddress},
    };
    return histories;
}
