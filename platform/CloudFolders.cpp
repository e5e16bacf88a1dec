#include "platform/CloudFolders.h"

void GetCloudFoldersXML(QStringList &List)
{
    // TODO: detect the synchronised folders of the cloud-storage clients in the user's home folder.
    List.clear();
}
