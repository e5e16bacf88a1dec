#include "mainwindow/Skin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>

#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/IconLibrary.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Numbers.h"
#include "foundation/Regk4z.h"
#include "downloads/DownloadFileList.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MenuStyle.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/WebPanel.h"
#include "platform/PrivateFolder.h"
#include "transfer/RARArchive.h"
#include "transfer/ZIP.h"
#include "transfer/ZIPArchive.h"

namespace {

constexpr int DigitImagesLimit = 76;
constexpr int DigitBaseImage = 37;
constexpr int ManyStateImages = 24;

struct TColorKey
{
    const char *Key;
    TColor TMySkin::*Field;
    TColor Default;
};

struct TNumberKey
{
    const char *Key;
    int TMySkin::*Field;
    int Default;
};

const TColorKey ColorKeys[] = {
    {"TransparentColor", &TMySkin::TransparentColor, TColor(0xFFFFFF)},
    {"ProgressFormIndicatorInfoColor", &TMySkin::ProgressFormIndicatorInfoColor, TColor(0x800000)},
    {"ProgressFormZIPIndicatorInfoColor", &TMySkin::ProgressFormZIPIndicatorInfoColor, clGrayText},
    {"IndicatorInfoColor", &TMySkin::IndicatorInfoColor, TColor(0x316E5A)},
    {"BasketBackgroundColor", &TMySkin::BasketBackgroundColor, TColor(0x94DDC5)},
    {"BasketBackgroundButtonColor", &TMySkin::BasketBackgroundButtonColor, TColor(0x7FC0AB)},
    {"BasketNullSpeedColor", &TMySkin::BasketNullSpeedColor, TColor(0x7FC0AB)},
    {"BasketHighlitedColor", &TMySkin::BasketHighlitedColor, TColor(0x316E5A)},
    {"IndicatorTextColor", &TMySkin::IndicatorTextColor, TColor(0x316E5A)},
    {"IndicatorTextHighlightColor", &TMySkin::IndicatorTextHighlightColor, TColor(0xC7F4E5)},
    {"MaxDownloadsIndFontColor", &TMySkin::MaxDownloadsIndFontColor, clBtnText},
};

const TNumberKey NumberKeys[] = {
    {"MaxDownloadsIndXDisp", &TMySkin::MaxDownloadsIndXDisp, 18},
    {"MaxDownloadsIndYDisp", &TMySkin::MaxDownloadsIndYDisp, 10},
    {"MaxDownloadsIndFontSize", &TMySkin::MaxDownloadsIndFontSize, 8},
};

const QString DrawToolbarByWinXPKey = QStringLiteral("DrawToolbarByWinXP");

// A skin is pictures and a description: bounds that no real one comes near.
constexpr TExtractLimits SkinUnpackLimits{
    .MemberBytes = 32LL * 1024 * 1024, .TotalBytes = 64LL * 1024 * 1024, .Members = 1000};
constexpr qint64 MaxSkinDescriptionBytes = 1024 * 1024;
constexpr qint64 MaxSkinMarkBytes = 64 * 1024;
// Names the skin file whose whole unpack the folder holds.
const QString UnpackedSkinMarkName = QStringLiteral(".unpacked");

// The skin folder is the program's own: whatever an earlier skin left there goes without a question.
bool emptySkinFolder(const QString &folder)
{
    if (PreparePrivateFolder(folder) != TPrivateFolderState::Ready)
        return false;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::all_of(entries.begin(), entries.end(), [](const QFileInfo &entry) {
        return entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                   : QFile::remove(entry.absoluteFilePath());
    });
}

QByteArray fileStart(const QString &fileName, qint64 maxBytes)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.read(maxBytes) : QByteArray();
}

QStringList skinFileLines(const QString &fileName)
{
    return QString::fromUtf8(fileStart(fileName, MaxSkinDescriptionBytes)).split(u'\n');
}

// A picture of the folder list's fallback, taken from the tree's pictures at 16 by 16.
QPixmap folderImage(const TImageList &tree, qsizetype index)
{
    if (index < 0 || index >= tree.size()) {
        QPixmap empty(16, 16);
        empty.fill(Qt::transparent);
        return empty;
    }
    const QPixmap &picture = tree[index];
    return picture.size() == QSize(16, 16) ? picture : picture.scaled(16, 16);
}

template <typename Value>
bool assignIfGiven(const std::optional<Value> &value, Value &field)
{
    if (value)
        field = *value;
    return value.has_value();
}

// The description file of a skin: its name in lower case without its first ".skn", with ".cfg".
QString skinDescriptionName(const QString &skinFile)
{
    QString name = QFileInfo(skinFile).fileName().toLower();
    const qsizetype extension = name.indexOf(SkinFileExt);
    if (extension >= 0)
        name.remove(extension, SkinFileExt.size());
    return name + QStringLiteral(".cfg");
}

// The largest picture an icon holds is 256 by 256.
constexpr int MaxSkinIconSize = 256;

// Whether no line of the icon library's description asks for pictures larger than an icon holds.
bool skinIconSizesFit(const QStringList &lines)
{
    return std::none_of(lines.begin(), lines.end(), [](const QString &line) {
        return parseInt32Strict(line.section(u';', 1, 1).trimmed()).value_or(0) > MaxSkinIconSize;
    });
}

// The icons of a name in a skin's icon library, from the first description line "name;size;first;last".
struct TSkinIconRange
{
    int Size;
    int First;
    int Last;
};

std::optional<TSkinIconRange> skinIconRange(const QStringList &lines, const QString &name)
{
    const QString start = name + u';';
    for (const QString &line : lines) {
        if (!line.startsWith(start))
            continue;
        const auto field = [&line](int first, int last) {
            return parseInt32Strict(line.section(u';', first, last).trimmed());
        };
        return TSkinIconRange{field(1, 1).value_or(32), field(2, 2).value_or(0), field(3, -1).value_or(0)};
    }
    return std::nullopt;
}

// The icon at size by size: its picture that suits the size best, read as what it is stored as.
QPixmap skinIconPicture(const TIconImages &icon, int size)
{
    const TIconImage *stored = BestIconImage(icon, size);
    if (!stored)
        return {};
    QImage picture = stored->Data.startsWith("\x89PNG") ? QImage::fromData(stored->Data, "PNG")
                                                         : QImage::fromData(IconFileOf(*stored), "ICO");
    if (!picture.isNull() && picture.size() != QSize(size, size))
        picture = picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(picture);
}

// A last of -1, or one past the library's end, stands for its last icon.
void loadLibraryIcons(const QList<TIconImages> &library, TImageList &list, const TSkinIconRange &range)
{
    list.clear();
    list.Width = list.Height = range.Size;
    const int count = int(library.size());
    const int last = range.Last == -1 || range.Last >= count ? count - 1 : range.Last;
    // A picture that does not decode adds nothing.
    for (int index = std::max(range.First, 0); index <= last; ++index) {
        const QPixmap picture = skinIconPicture(library[index], range.Size);
        if (!picture.isNull())
            list.append(picture);
    }
}

} // namespace

bool LoadBitmapStrip(TImageList &list, const QString &fileName, TColor &maskColor, int cellWidth, int cellHeight,
                     bool masked, bool setBkColor, bool keepMaskColor)
{
    list.clear();
    QImage bitmap;
    if (!QFileInfo(fileName).isFile() || !bitmap.load(fileName, "BMP"))
        return false;
    if (!keepMaskColor && bitmap.width() > 0) {
        const QColor corner = bitmap.pixelColor(0, bitmap.height() - 1);
        maskColor = TColor::FromRgb(corner.red(), corner.green(), corner.blue());
    }
    if (cellWidth == -1) {
        cellWidth = cellHeight = bitmap.height();
        list.Width = list.Height = bitmap.height();
    }
    const QColor mask = maskColor.ToQColor();
    list.Masked = masked;
    if (masked && setBkColor)
        list.BkColor = mask;
    if (cellWidth <= 0 || cellHeight <= 0)
        return false;
    for (int row = 0; row < bitmap.height() / cellHeight; ++row) {
        for (int column = 0; column < bitmap.width() / cellWidth; ++column) {
            const QImage cell = bitmap.copy(column * cellWidth, row * cellHeight, cellWidth, cellHeight);
            if (masked)
                list.AddMasked(cell, mask);
            else
                list.append(QPixmap::fromImage(cell));
        }
    }
    return !list.isEmpty();
}

TMySkin::TMySkin(TMainForm &form) : MenuStyle(std::make_unique<TMenuStyle>(form)), form(form)
{
    resetDescriptionFields();
}

TMySkin::~TMySkin() = default;

QString TMySkin::skinFile(const char *name) const
{
    return form.SkinDir + QLatin1String(name);
}

bool TMySkin::LoadSkin(const QString &fileName, bool initial)
{
    const QString description = form.SkinDir + skinDescriptionName(fileName);
    if (!QFileInfo(fileName).isFile())
        return false;
    if (!unpack(fileName, description))
        return false;
    // A damaged icon library, or one described with pictures no icon holds, refuses the skin before anything
    // of the one in use changes.
    std::optional<QList<TIconImages>> library;
    QStringList libraryDescription;
    if (QFileInfo::exists(skinFile("skin.dll")) && QFileInfo::exists(skinFile("skin_dll.cfg"))) {
        library = ReadIconLibraryFile(skinFile("skin.dll"));
        libraryDescription = skinFileLines(skinFile("skin_dll.cfg"));
        if (!library || !skinIconSizesFit(libraryDescription))
            return false;
    }
    IconsFromDll = library.has_value();
    resetDescriptionFields();
    form.MainToolBar->Images.NonUniformBackground = false;
    readDescription(description);
    loadToolbarPictures();
    if (library)
        loadLibraryPictures(*library, libraryDescription);
    else
        loadStrips();
    TToolBarImages &toolbar = form.MainToolBar->Images;
    if (toolbar.ActionsImageList.size() < DigitImagesLimit) {
        AddMaxDownloadsImages(toolbar.ActionsImageList);
        if (!toolbar.HotActionsImageList.isEmpty())
            AddMaxDownloadsImages(toolbar.HotActionsImageList);
    }
    MenuStyle->AttachToMenus();
    const bool fewStates = toolbar.StatesImageList.size() < ManyStateImages;
    form.LogPanel->LogKindImages = fewStates ? std::array{7, 8, 2, 4} : std::array{20, 21, 22, 23};
    if (!initial)
        ApplySkinToWindow();
    form.MainStatusBar->StatusBar->update();
    return true;
}

// A skin counts as unpacked while the mark of its whole unpack, its description and its toolbar strip are
// there. A skin that does not unpack whole is never loaded.
bool TMySkin::unpack(const QString &fileName, const QString &description)
{
    const QString mark = form.SkinDir + UnpackedSkinMarkName;
    if (fileStart(mark, MaxSkinMarkBytes) == fileName.toUtf8() && QFileInfo::exists(description) &&
        QFileInfo::exists(skinFile("tb_btn.bmp")))
        return true;
    if (!emptySkinFolder(form.SkinDir))
        return false;
    // Members refused as unsafe (links, names leaving the folder) are no part of the skin as read: the
    // rest still makes the skin.
    const int zipResult = UnZIPArchiveResult(fileName, form.SkinDir, {TReplacing::Always, SkinUnpackLimits});
    const bool whole = zipResult == UnzipResults::Success || zipResult == UnzipResults::Warning ||
                       (!QFileInfo::exists(description) &&
                        ExtractRarArchiveQuietly(fileName, form.SkinDir, SkinUnpackLimits));
    return whole && WritePrivateFile(mark, fileName.toUtf8());
}

void TMySkin::resetDescriptionFields()
{
    for (const TColorKey &key : ColorKeys)
        this->*key.Field = key.Default;
    for (const TNumberKey &key : NumberKeys)
        this->*key.Field = key.Default;
    DrawToolbarByWinXP = true;
}

// Lines "key=value"; the first value that is not one of its key's kind ends the reading.
void TMySkin::readDescription(const QString &description)
{
    QStringList lines = skinFileLines(description);
    StripCommentLines(lines);
    for (const QString &line : std::as_const(lines)) {
        const std::optional<TIndexedAssignment> assignment = ParseIndexedAssignment(line);
        if (assignment && !setDescriptionValue(assignment->Name, assignment->Value))
            return;
    }
}

bool TMySkin::setDescriptionValue(const QString &key, const QString &value)
{
    for (const TColorKey &entry : ColorKeys)
        if (key == QLatin1String(entry.Key))
            return assignIfGiven(StringToColor(value), this->*entry.Field);
    for (const TNumberKey &entry : NumberKeys)
        if (key == QLatin1String(entry.Key))
            return assignIfGiven(parseInt32Strict(value), this->*entry.Field);
    if (key == DrawToolbarByWinXPKey) {
        const std::optional<qint32> number = parseInt32Strict(value);
        if (number)
            DrawToolbarByWinXP = *number != 0;
        return number.has_value();
    }
    return true;
}

// The toolbar's background, its button backgrounds and the sizes they give. Themed drawing never applies:
// the toolbar is always painted from the skin's pictures.
void TMySkin::loadToolbarPictures()
{
    TMainToolBar &toolbar = *form.MainToolBar;
    TToolBarImages &images = toolbar.Images;
    toolbar.SetButtonSize(16);
    QImage background;
    if (background.load(skinFile("tb_bgrn.bmp"), "BMP"))
        images.ToolbarBackground = QPixmap::fromImage(background);
    else
        background = images.ToolbarBackground.toImage();
    LoadBitmapStrip(images.ToolBarBgrnImageList, skinFile("tb_bbgrn.bmp"), TransparentColor, -1, -1, true, true, true);
    const int height = background.height();
    if (height <= 0)
        return;
    form.IndicatorPanel->SetPaintBoxHeight(height);
    toolbar.SetButtonSize(height);
    const QRgb transparent = TransparentColor.ToQColor().rgb();
    const auto differs = [&](int y) { return !background.valid(0, y) || background.pixel(0, y) != transparent; };
    images.NonUniformBackground = differs(0) || differs(2);
}

void TMySkin::loadStrips()
{
    enum class TMissing
    {
        Empties,
        Keeps,
        TreeFallback
    };
    struct TStrip
    {
        const char *File;
        TImageList &List;
        bool BkColor;
        TMissing Missing;
    };
    TToolBarImages &toolbar = form.MainToolBar->Images;
    const TStrip strips[] = {
        {"tb_btn.bmp", toolbar.ActionsImageList, true, TMissing::Empties},
        {"tb_btnd.bmp", toolbar.DisabledActionsImageList, true, TMissing::Empties},
        {"tb_btnh.bmp", toolbar.HotActionsImageList, true, TMissing::Empties},
        {"menu.bmp", ListViewPopupMenuImageList, true, TMissing::Empties},
        {"menuh.bmp", MenuHotImageList, true, TMissing::Empties},
        {"menud.bmp", MenuDisabledImageList, true, TMissing::Empties},
        {"category.bmp", TreeViewImageList, false, TMissing::Empties},
        {"states.bmp", toolbar.StatesImageList, false, TMissing::Empties},
        {"buttons.bmp", ButtonsImageList, true, TMissing::Empties},
        {"resume.bmp", ResumeSupportImageList, true, TMissing::Empties},
        {"butt_pr.bmp", ButtonsProgressFormImageList, true, TMissing::Keeps},
        {"messages.bmp", MessagesImageList, true, TMissing::Empties},
        {"folder.bmp", FTPExpTreeViewImageList, false, TMissing::TreeFallback},
    };
    TreeViewImageList_Vista.clear();
    for (const TStrip &strip : strips) {
        const QString file = skinFile(strip.File);
        if (strip.Missing == TMissing::Keeps && !QFileInfo::exists(file))
            continue;
        LoadBitmapStrip(strip.List, file, TransparentColor, -1, -1, true, strip.BkColor, true);
        if (strip.Missing == TMissing::TreeFallback && !QFileInfo::exists(file))
            copyFolderFallbackImages();
    }
}

// Every list from the icons its name is described with; a list whose name is not described keeps its
// pictures. Qt scales pictures for the screen itself, so the sizes are taken as described.
void TMySkin::loadLibraryPictures(const QList<TIconImages> &library, const QStringList &description)
{
    struct TLibraryList
    {
        const char *Name;
        TImageList &List;
        std::optional<QColor> BkColor;
    };
    TToolBarImages &toolbar = form.MainToolBar->Images;
    const QColor face = clBtnFace.ToQColor();
    const TLibraryList lists[] = {
        {"tb_btn", toolbar.ActionsImageList, std::nullopt},
        {"tb_btnd", toolbar.DisabledActionsImageList, std::nullopt},
        {"tb_btnh", toolbar.HotActionsImageList, std::nullopt},
        {"menu", ListViewPopupMenuImageList, std::nullopt},
        {"menud", MenuDisabledImageList, std::nullopt},
        {"menuh", MenuHotImageList, std::nullopt},
        {"category", TreeViewImageList, std::nullopt},
        {"states", toolbar.StatesImageList, std::nullopt},
        {"buttons", ButtonsImageList, face},
        {"resume", ResumeSupportImageList, std::nullopt},
        {"butt_pr", ButtonsProgressFormImageList, face},
        {"messages", MessagesImageList, face},
        {"folder", FTPExpTreeViewImageList, std::nullopt},
    };
    TreeViewImageList_Vista.clear();
    for (const TLibraryList &entry : lists) {
        const std::optional<TSkinIconRange> range = skinIconRange(description, QLatin1String(entry.Name));
        if (!range)
            continue;
        loadLibraryIcons(library, entry.List, *range);
        entry.List.Masked = false;
        entry.List.BkColor = entry.BkColor;
    }
}

// Without its own strip the folder list borrows seven of the tree's pictures.
void TMySkin::copyFolderFallbackImages()
{
    FTPExpTreeViewImageList.Width = FTPExpTreeViewImageList.Height = 16;
    for (const qsizetype index : {qsizetype(1), qsizetype(0), TreeViewImageList.size() - 1, qsizetype(29),
                                  qsizetype(29), qsizetype(9), qsizetype(4)})
        FTPExpTreeViewImageList.append(folderImage(TreeViewImageList, index));
}

void TMySkin::AddMaxDownloadsImages(TImageList &list)
{
    for (int number = 1; number <= 10; ++number) {
        const QImage image = MaxDownloadsPicture(list, number);
        if (!image.isNull())
            list.append(QPixmap::fromImage(image));
    }
}

QImage TMySkin::MaxDownloadsPicture(const TImageList &list, int number) const
{
    QImage image(list.Width, list.Height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(clBtnFace.ToQColor());
    QPainter painter(&image);
    if (list.size() > DigitBaseImage)
        painter.drawPixmap(0, 0, list[DigitBaseImage]);
    const QString text = QString::number(number);
    QFont font = form.MainToolBar->ToolBar->font();
    font.setBold(true);
    font.setPointSize(std::max(1, MaxDownloadsIndFontSize));
    // The number ends where the skin's digits end and starts within the picture.
    const int room = std::max(1, MaxDownloadsIndXDisp - 1);
    while (font.pointSize() > 1 && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPointSize(font.pointSize() - 1);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text);
    painter.setFont(font);
    painter.setPen(MaxDownloadsIndFontColor.ToQColor());
    painter.drawText(QRect(MaxDownloadsIndXDisp - width, MaxDownloadsIndYDisp, width, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, text);
    painter.end();
    return MaskedImage(image, clBtnFace.ToQColor());
}

void TMySkin::ApplySkinToWindow()
{
    form.MainToolBar->ArrangeToolBar();
    form.MainToolBar->ToolBar->update();
    form.IndicatorPanel->ReconfigureSpeedIndicator();
    form.DropBasket->RemakeBasket();
    form.CategoryView->RebuildCategoryTree(form.CategoryView->ShowingCategoryID());
    if (form.DownloadList)
        form.DownloadList->ReskinWindows();
    if (form.Explorer->SiteExplorerForm)
        form.Explorer->SiteExplorerForm->ApplySkin(false);
    form.WebPanel->ApplySkin();
}

void TMySkin::LoadStartupSkin()
{
    const QString folder = form.SkinsFolder();
    SkinFileName = form.Settings->ReadSetting(QStringLiteral("SkinFileName1"));
    if (!QFileInfo(SkinFileName).isFile())
        SkinFileName = folder + QStringLiteral("Standard") + SkinFileExt;
    if (!QFileInfo(SkinFileName).isFile())
        SkinFileName = folder + QStringLiteral("Standard2") + SkinFileExt;
    LoadSkin(SkinFileName, true);
}
