#pragma once

#include <QStringList>

#include "transfer/DownloadFile.h"

// A transfer without sections: what reaches the record is what the base transfer reports.
class BareTransfer final : public TDownloadFile
{
public:
    using TDownloadFile::TDownloadFile;
    QStringList mirrorRestarts;

protected:
    void OpenRequestedSection() override {}
    void OnErrorSecond() override {}
    qint32 ErrorLimit() const override { return 0; }
    qint32 RestartWithMirror(const QString &url) override
    {
        mirrorRestarts << url;
        return 1;
    }
    bool CanReuseConnection() override { return false; }
};
