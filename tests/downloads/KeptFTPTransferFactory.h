#pragma once

#include "downloads/DownloadFileData.h"

// Puts back the FTP transfer factory a test found, so that later tests of the same process reach real servers.
class KeptFTPTransferFactory
{
public:
    KeptFTPTransferFactory() : kept(FTPTransferFactory()) {}
    ~KeptFTPTransferFactory() { FTPTransferFactory() = kept; }
    KeptFTPTransferFactory(const KeptFTPTransferFactory &) = delete;
    KeptFTPTransferFactory &operator=(const KeptFTPTransferFactory &) = delete;

private:
    TFTPTransferFactory kept;
};
