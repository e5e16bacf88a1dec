#pragma once

#include <string>

class TDownloadFileData;
class TDownloadFileList;
struct TNewDownload;

// Adds a download to the list as the add window does (the list queues and starts it as the options allow).
TDownloadFileData &addListedDownload(TDownloadFileList &list, const TNewDownload &args);
// Complete with its completion run, or failed.
bool downloadSettled(const TDownloadFileData &record);
// The last 60 lines of the download's log, for a failure's message.
std::string recentLog(const TDownloadFileData &record);
