/*
 * Stands in for the transfer that a TPartialFile works on. The part table, buffers and byte counts
 * live here as plain fields, which the partial file reads and changes through the interface and a
 * test sets or inspects directly. Logs, message boxes, stops and flags are stored instead of acted
 * on. readBackTable runs a second host and file on the same path to see what was really written.
 */
#pragma once

#include <QStringList>
#include <vector>

#include "transfer/PartialFile.h"

// A transfer reduced to its part table: a part advances by what it receives and finishes at its end.
// Every report is recorded.
class FakePartialFileHost : public IPartialFileHost
{
public:
    TPartArray parts{};
    std::array<TFTSBuffer, PartCount> buffers;
    qint64 size = 0;
    qint64 downloaded = 0;
    bool downloading = true;
    QString url = QStringLiteral("http://example.com/file.bin");
    QStringList logs;
    std::vector<TMessageBox> boxes;
    std::vector<bool> stops; // the retry flag of each stop with error
    bool mediaCheckPending = true;
    int hangResets = 0;
    bool lagging = false;
    bool readsHeld = false;

    FakePartialFileHost() { ResetParts(); }

    TPart &PartAt(qint32 part) override { return parts[part]; }
    TFTSBuffer &BufferAt(qint32 part) override { return buffers[part]; }
    // Already adds count to downloaded, so a call of UpdateProgress with the same positive count
    // would count those bytes twice.
    bool AdvancePart(qint32 part, qint32 count) override
    {
        parts[part].Position += count;
        downloaded += count;
        return parts[part].IsFinished();
    }
    void ResetParts() override
    {
        parts = {};
        buffers = {};
        parts[0].End = OpenEnd;
    }
    // A positive count is added; zero or less recounts from the table. Parts at Start 100,
    // Position 150 and Start 500, Position 520 then give 70, whatever downloaded held before.
    void UpdateProgress(qint32 count) override
    {
        if (count > 0) {
            downloaded += count;
            return;
        }
        downloaded = 0;
        for (const TPart &part : parts)
            downloaded += part.Position - part.Start;
    }
    qint64 GetDownloaded() const override { return downloaded; }
    qint64 GetSize() const override { return size; }
    void SetSize(qint64 value) override { size = value; }
    bool IsDownloading() const override { return downloading; }
    qint32 GetActiveSections() const override { return 1; }
    bool PartHasSection(qint32) const override { return true; }
    void SetSectionStatus(qint32, qint32) override {}
    void DeleteSectionLater(qint32) override {}
    bool PartComplete(qint32) override { return false; }
    void StopWithError(bool retry) override { stops.push_back(retry); }
    void ClearMediaCheckPending() override { mediaCheckPending = false; }
    void ResetHangRecords() override { ++hangResets; }
    QString TrailerURL() const override { return url; }
    void AddLog(qint32, TLogKind kind, const QString &text) override
    {
        logs << QString::number(int(kind)) + u' ' + text;
    }
    // Returns the text's number with one placeholder, so a recorded log line shows which text was
    // used without a language file.
    QString LanguageText(TLanguageSection, int id) const override
    {
        return QString::number(id) + QStringLiteral(":%1");
    }
    void ShowMessageBox(const TMessageBox &box) override { boxes.push_back(box); }
    QString SizeToText(int, int, qint64 bytes) const override { return QString::number(bytes); }
    void SetWriteBackLagging(bool value) override { lagging = value; }
    void HoldReads(bool hold) override { readsHeld = hold; }
    void CheckZipTail(qint32) override {}
    void CheckZipDirectoryFetched(qint32, qint64) override {}
    void SaveZipRanges() override {}
    bool ZipKeepsFileOnReset() const override { return false; }
    void ClearZipRangesDone() override {}
};

// The table a second transfer reads back from the partial file at path; found tells whether the file held a
// trailer.
inline TPartArray readBackTable(const QString &path, qint64 size = 0, bool *found = nullptr)
{
    // Declared before the file that refers to it, so it is destroyed after it. Its size is set
    // before ReadTrailer runs, since the file can ask the host for it while reading.
    FakePartialFileHost reader;
    reader.size = size;
    TPartialFile file(reader);
    file.SetPartialPath(path);
    const bool trailer = file.ReadTrailer();
    if (found)
        *found = trailer;
    return reader.parts;
}
