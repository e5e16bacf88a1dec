#pragma once

#include "widgets/Colors.h"
#include "widgets/ImageList.h"

// The skin's colours, numbers and image lists, which every window draws with; the main window's skin
// loads them.
class TSkinImages
{
public:
    TColor TransparentColor;
    TColor IndicatorInfoColor;
    TColor BasketBackgroundColor;
    TColor BasketNullSpeedColor;
    TColor BasketHighlitedColor;
    TColor IndicatorTextColor;
    TColor IndicatorTextHighlightColor;
    TColor ProgressFormIndicatorInfoColor;
    TColor ProgressFormZIPIndicatorInfoColor;
    int MaxDownloadsIndXDisp = 0;
    int MaxDownloadsIndYDisp = 0;
    int MaxDownloadsIndFontSize = 0;
    TColor MaxDownloadsIndFontColor;
    TColor BasketBackgroundButtonColor;
    // The full path of the skin in use, kept in the setting "SkinFileName1".
    QString SkinFileName;

    TImageList ListViewPopupMenuImageList;
    TImageList MenuHotImageList;
    TImageList MenuDisabledImageList;
    TImageList TreeViewImageList;
    TImageList TreeViewImageList_Vista; // always empty
    TImageList ButtonsImageList;
    TImageList ResumeSupportImageList;
    TImageList ButtonsProgressFormImageList;
    TImageList MessagesImageList;
    TImageList FTPExpTreeViewImageList;
};
