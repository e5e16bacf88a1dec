#pragma once

#include <QStringList>

// Clears list and adds one tag string "<CLID>id</CLID><CLNAME>name</CLNAME><CLICONINDEX>n</CLICONINDEX>
// <CLFOLDER>folder</CLFOLDER>" per cloud-storage client found on this system.
void GetCloudFoldersXML(QStringList &List);
