#pragma once

#include <QString>

// The last find-in-list settings. The switches live in the settings values of their names: read when
// the record is made, written when it is freed; the search text lasts only while the program runs.
class TFindStruct
{
public:
    TFindStruct();
    ~TFindStruct();
    TFindStruct(const TFindStruct &) = delete;
    TFindStruct &operator=(const TFindStruct &) = delete;

    QString SearchText;
    bool SelectSearchResult = false;
    bool UseFileNameForFind = true;
    bool UseURLForFind = true;
    bool UseFolderForFind = true;
    bool UseDescriptionForFind = true;
};
