#pragma once

#include <QString>
#include <memory>

class TDownloadFileData;
class TMainForm;

// The portal's news: a hidden download fetches the news since the last one seen into "lastnews.xml" of the
// temporary folder; their headers are counted on the tree's news node, offered as its tooltip and shown in a
// notice near the tray.
class TPortalNews final
{
public:
    explicit TPortalNews(TMainForm &form);
    ~TPortalNews();

    // A new news download in place of the last one; automatic when the main timer started it.
    void StartNewsCheck(bool automatic);
    // Reads the fetched list (one item a line, its "id" and "header"): the newest id seen, the headers into
    // "lastnews.txt", the count and the notice. Without the file only the time of the last news changes.
    void ProcessNewsFile();
    // Keeps the count of unread news and shows it on the news node.
    void SetNewsCount(int count);

    // Null before the first check.
    std::unique_ptr<TDownloadFileData> NewsDownload;

private:
    // The notice of the first headers: as many as fit in 256 characters, at most five.
    void showNewsNotice(const QStringList &headers);

    TMainForm &form;
};
