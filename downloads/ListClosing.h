#pragma once

class TDownloadFileList;

// Before a list closes: pauses every job of the external downloader, its rows keeping the states the
// jobs had, so that no job runs on without a row and the list's next opening resumes each as it was.
void PauseExternalJobsForClose(TDownloadFileList &list);
