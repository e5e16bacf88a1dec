#include "mainwindow/Skin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <algorithm>
#include <map>
#include <utility>

#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/IconLibrary.h"
#include "foundation/Language.h"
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
// The commands' places in the toolbar strip reach picture 59.
constexpr int ToolbarCommandImages = 60;
constexpr int DigitBaseImage = 37;
constexpr int ManyStateImages = 24;
constexpr int StartupRefusalNoticeSeconds = 60;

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

// A skin is unpacked here, beside the skin in use, whose folder it takes once it proved usable.
QString unpackingSkinFolder(const QString &skinDir)
{
    return QDir::cleanPath(skinDir) + QStringLiteral(".new/");
}

// Whether folder holds the whole unpack of the skin file: the mark of it, its description and its toolbar
// strip.
bool holdsUnpackedSkin(const QString &folder, const QString &fileName, const QString &descriptionName)
{
    return fileStart(folder + UnpackedSkinMarkName, MaxSkinMarkBytes) == fileName.toUtf8() &&
           QFileInfo::exists(folder + descriptionName) && QFileInfo::exists(folder + QStringLiteral("tb_btn.bmp"));
}

// Never follows a link put in the folder's place.
void removeSkinFolder(const QString &folder)
{
    if (emptySkinFolder(folder))
        QDir().rmdir(folder);
}

// The unpacked skin's folder takes the place of the one in use, which stays as it was where that fails.
bool replaceSkinFolder(const QString &unpacked, const QString &inUse)
{
    const QString target = QDir::cleanPath(inUse);
    const QString previous = target + QStringLiteral(".old/");
    removeSkinFolder(previous);
    if (QFileInfo::exists(target) && !QDir().rename(target, QDir::cleanPath(previous)))
        return false;
    if (!QDir().rename(QDir::cleanPath(unpacked), target)) {
        QDir().rename(QDir::cleanPath(previous), target);
        return false;
    }
    removeSkinFolder(previous);
    return true;
}

// The picture strips a skin may bring, each cut into square pictures as high as the strip. A disabled or hot
// look is drawn in the place of its normal look, so its pictures are of that look's size.
struct TSkinStripShape
{
    const char *File;
    const char *LookOf;
};

const TSkinStripShape SkinStripShapes[] = {
    {"tb_btn.bmp", nullptr},   {"tb_btnd.bmp", "tb_btn.bmp"}, {"tb_btnh.bmp", "tb_btn.bmp"},
    {"tb_bbgrn.bmp", nullptr}, {"menu.bmp", nullptr},         {"menuh.bmp", "menu.bmp"},
    {"menud.bmp", "menu.bmp"}, {"category.bmp", nullptr},     {"states.bmp", nullptr},
    {"buttons.bmp", nullptr},  {"resume.bmp", nullptr},       {"butt_pr.bmp", nullptr},
    {"messages.bmp", nullptr}, {"folder.bmp", nullptr},
};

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

TSkinLoad TMySkin::LoadSkin(const QString &fileName, bool initial)
{
    if (!QFileInfo(fileName).isFile())
        return {false, {14211, {fileName}}};
    const QString descriptionName = skinDescriptionName(fileName);
    // Until the new skin proved usable, the skin in use stays whole on disk as on screen.
    const bool unpacked = holdsUnpackedSkin(form.SkinDir, fileName, descriptionName);
    const QString folder = unpacked ? form.SkinDir : unpackingSkinFolder(form.SkinDir);
    std::optional<TSkinIconLibrary> library;
    std::optional<TSkinRefusal> problem =
        unpacked ? std::nullopt : unpackSkin(fileName, folder, descriptionName);
    if (!problem)
        problem = usableSkinProblem(folder, library);
    if (!problem && !unpacked && !replaceSkinFolder(folder, form.SkinDir))
        problem = TSkinRefusal{14677, {form.SkinDir}};
    if (problem) {
        if (!unpacked)
            removeSkinFolder(folder);
        return {false, *problem};
    }
    IconsFromDll = library.has_value();
    resetDescriptionFields();
    form.MainToolBar->Images.NonUniformBackground = false;
    readDescription(form.SkinDir + descriptionName);
    loadToolbarPictures();
    if (library)
        loadLibraryPictures(library->Icons, library->Description);
    else
        loadStrips();
    completeToolbarStrips();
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
    return {true, {}};
}

// Unpacks the skin whole into folder, emptied first; why it could not, none when it did.
std::optional<TSkinRefusal> TMySkin::unpackSkin(const QString &fileName, const QString &folder,
                                                const QString &descriptionName) const
{
    if (!emptySkinFolder(folder))
        return TSkinRefusal{14677, {folder}};
    // Members refused as unsafe (links, names leaving the folder) are no part of the skin as read: the
    // rest still makes the skin.
    const int zipResult = UnZIPArchiveResult(fileName, folder, {TReplacing::Always, SkinUnpackLimits});
    const bool whole = zipResult == UnzipResults::Success || zipResult == UnzipResults::Warning ||
                       (!QFileInfo::exists(folder + descriptionName) &&
                        ExtractRarArchiveQuietly(fileName, folder, SkinUnpackLimits));
    if (!whole)
        return TSkinRefusal{14671, {}};
    if (!WritePrivateFile(folder + UnpackedSkinMarkName, fileName.toUtf8()))
        return TSkinRefusal{14677, {folder}};
    return std::nullopt;
}

// Why the skin unpacked in folder cannot be used, none when it can; the icon library it brings into library.
std::optional<TSkinRefusal> TMySkin::usableSkinProblem(const QString &folder,
                                                       std::optional<TSkinIconLibrary> &library) const
{
    const QString libraryFile = folder + QStringLiteral("skin.dll");
    const QString libraryDescription = folder + QStringLiteral("skin_dll.cfg");
    if (QFileInfo::exists(libraryFile) && QFileInfo::exists(libraryDescription)) {
        std::optional<QList<TIconImages>> icons = ReadIconLibraryFile(libraryFile);
        if (!icons)
            return TSkinRefusal{14672, {}};
        QStringList lines = skinFileLines(libraryDescription);
        if (!skinIconSizesFit(lines))
            return TSkinRefusal{14673, {}};
        library = TSkinIconLibrary{std::move(*icons), std::move(lines)};
    }
    return stripProblem(folder);
}

// Why a picture strip in folder cannot be used, none when all can: each one there must read as a BMP picture
// of whole square pictures no larger than an icon's, a look of a strip as large as the strip's own.
std::optional<TSkinRefusal> TMySkin::stripProblem(const QString &folder) const
{
    std::map<QString, int> sides;
    for (const TSkinStripShape &strip : SkinStripShapes) {
        const QString name = QLatin1String(strip.File);
        if (!QFileInfo::exists(folder + name))
            continue;
        QImage picture;
        if (!picture.load(folder + name, "BMP"))
            return TSkinRefusal{14674, {name}};
        const int side = picture.height();
        if (side < 1 || side > MaxSkinIconSize || picture.width() < side)
            return TSkinRefusal{14675, {name, QString::number(picture.width()), QString::number(side)}};
        sides[name] = side;
        const auto normal = strip.LookOf ? sides.find(QLatin1String(strip.LookOf)) : sides.end();
        if (normal != sides.end() && normal->second != side)
            return TSkinRefusal{
                14676, {name, QString::number(side), normal->first, QString::number(normal->second)}};
    }
    return std::nullopt;
}

QString TMySkin::RefusalText(const TSkinRefusal &refusal) const
{
    const QStringList &details = refusal.Details;
    return FormatTemplate(form.MainText(refusal.TextId), details.value(0), details.value(1), details.value(2),
                          details.value(3));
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

// A toolbar strip too short for the commands takes the pictures it lacks from the standard skin, blank ones
// where that skin has none, so that the maximum-downloads digits that follow the strip never stand in a
// command's place.
void TMySkin::completeToolbarStrips()
{
    TToolBarImages &toolbar = form.MainToolBar->Images;
    const std::pair<TImageList *, const char *> strips[] = {{&toolbar.ActionsImageList, "tb_btn.bmp"},
                                                            {&toolbar.DisabledActionsImageList, "tb_btnd.bmp"},
                                                            {&toolbar.HotActionsImageList, "tb_btnh.bmp"}};
    const auto isShort = [](const TImageList &list) { return !list.isEmpty() && list.size() < ToolbarCommandImages; };
    if (std::none_of(std::begin(strips), std::end(strips), [&](const auto &strip) { return isShort(*strip.first); }))
        return;
    QTemporaryDir standard;
    const QString standardFolder = standard.path() + u'/';
    const bool unpacked = standard.isValid() &&
                          UnZIPArchiveResult(form.SkinsFolder() + QStringLiteral("Standard") + SkinFileExt,
                                             standardFolder,
                                             {TReplacing::Always, SkinUnpackLimits}) == UnzipResults::Success;
    for (const auto &[list, name] : strips) {
        if (!isShort(*list))
            continue;
        TImageList pictures;
        TColor mask = TransparentColor;
        if (unpacked)
            LoadBitmapStrip(pictures, standardFolder + QLatin1String(name), mask, -1, -1, true, false, false);
        while (list->size() < ToolbarCommandImages) {
            const qsizetype k = list->size();
            QPixmap picture(list->Width, list->Height);
            picture.fill(Qt::transparent);
            if (k < pictures.size())
                picture =
                    pictures[k].scaled(list->Width, list->Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            list->append(picture);
        }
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
    const QString stored = form.Settings->ReadSetting(QStringLiteral("SkinFileName1"));
    const QString lastResort = folder + QStringLiteral("Standard2") + SkinFileExt;
    // The skins there, in the order tried; the stored skin and the last resort are named even when missing,
    // the stored one to be reported, the last resort as none loads then.
    QStringList candidates;
    for (const QString &candidate : {stored, folder + QStringLiteral("Standard") + SkinFileExt, lastResort}) {
        const bool named = candidate == stored || candidate == lastResort || QFileInfo(candidate).isFile();
        if (!candidate.isEmpty() && named && !candidates.contains(candidate))
            candidates.append(candidate);
    }
    for (const QString &candidate : std::as_const(candidates)) {
        SkinFileName = candidate;
        const TSkinLoad load = LoadSkin(candidate, true);
        if (load) {
            if (startupRefusal) {
                startupRefusal->LoadedInstead = candidate;
                form.Settings->WriteSetting(QStringLiteral("SkinFileName1"), candidate);
            }
            return;
        }
        if (!startupRefusal && (candidate == stored || QFileInfo(candidate).isFile()))
            startupRefusal = TRefusedSkin{candidate, load.Refusal, {}};
    }
}

void TMySkin::ReportStartupRefusal()
{
    if (!startupRefusal)
        return;
    const TRefusedSkin refused = *std::exchange(startupRefusal, std::nullopt);
    const QString reason = RefusalText(refused.Refusal);
    const QString text =
        refused.LoadedInstead.isEmpty()
            ? FormatTemplate(form.MainText(14679), refused.FileName, reason)
            : FormatTemplate(form.MainText(14678), refused.FileName, reason, refused.LoadedInstead);
    // An unattended start (at log-in) is not held up for long.
    form.ShowMessageBox({.Icon = MessageBoxWarning,
                         .Caption = form.MainText(13053),
                         .Text = text,
                         .CountdownSeconds = StartupRefusalNoticeSeconds});
}
