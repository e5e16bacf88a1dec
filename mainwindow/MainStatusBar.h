#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <optional>

#include "dialogs/SectionMap.h"

class QAction;
class QMenu;
class QPainter;
class QPoint;
class QRect;
class QSlider;
class QStatusBar;
class QWidget;
class TDownloadFileData;
class TMainForm;

// The section map of the status bar: the frame, then the done spans of the parts, then the ranges a
// partial ZIP download leaves out. Its positions lie between the frame's one-pixel borders.
QList<TSectionMapDraw> StatusSectionMapDraws(const TSectionMapState &state);

// The status bar at the foot of the main window: seven panels (the selection as a link or a summary,
// the section map, the speed track bar, the active, queued and paused counts and the total speed).
class TMainStatusBar final : public QObject
{
public:
    explicit TMainStatusBar(TMainForm &form);

    static constexpr int PanelCount = 7;
    static constexpr int SectionMapPanelWidth = 91;
    static constexpr int SpeedTrackBarPanelWidth = 90;
    struct TStatusPanel
    {
        int Width = 0;
        QString Text;
    };

    QStatusBar *StatusBar = nullptr;
    // The strip inside StatusBar that lays out and draws the panels.
    QWidget *StatusPanels = nullptr;
    QWidget *SectionsPaintBox = nullptr;
    // Its positions stand for the limits of SpeedSteps.
    QSlider *SpeedTrackBar = nullptr;
    // The manual limits the track bar offers, in bytes per second, slowest first; the last is the
    // fastest the connection type lets the user choose, or the limit in force when that is higher.
    QList<qint32> SpeedSteps;
    // Its hint is the bar's tool tip.
    QAction *UpdateStatusBarAction = nullptr;
    std::array<TStatusPanel, PanelCount> Panels;
    // 1 while panel 0 shows the link of one selected row.
    int Tag = 0;
    std::array<QString, PanelCount> StatusPanelHints;
    // The once-per-tick guard of the refresh; the tick clears it.
    bool StatusBarRefreshed = false;
    // The row the bar last described; -1 for none.
    int StatusBarRow = -1;

    // The panels' hints and texts, the section map's and the speed track bar's hints.
    void ApplyLanguage();
    // The tick's duty at its end: a refresh that the once-per-tick guard does not hold back.
    void TickRefresh();
    // Describes the selection and the counters; runs as the selection changes and on every tick, and
    // does its work only once a tick unless the selected row changed.
    void UpdateStatusBarActionUpdate();
    // The hint of the panel under x (the bar's coordinates).
    void UpdateStatusBarActionHint(int x);
    void StatusBarClick(const QPoint &pos);
    // Opens the link under pos, or the speed-mode menu over panel 6.
    void StatusBarDblClick(const QPoint &pos);
    void StatusBarMouseMove(int x);
    // The copy menu opens on a right click on the address or the referer of panel 0.
    void StatusBarMouseDown(const QPoint &pos);
    QMenu *StatusBarPopupMenu = nullptr;
    QAction *CopyURLFromStatusBarMenuItem = nullptr;
    // Copies what the menu was opened on: the address (through the Copy URL command) or the referer.
    void CopyURLFromStatusBarMenuItemClick();
    void StatusBarDrawPanel(QPainter &painter, int panel, const QRect &rect);
    void SectionsPaintBoxPaint(QPainter &painter);
    void RepaintSectionsIfSelected(const TDownloadFileData *record);
    // Panel 0 takes what the others leave; the map and the track bar follow their panels.
    void FormResize();
    // The counters' panels follow the bar's font.
    void FontChanged();
    // The user moved the track bar: its position is the manual speed limit, shown at the cursor at once,
    // and the next tick saves the options.
    void SpeedTrackBarChange();
    // The track bar's position for a limit: its step, or the step below it.
    int SpeedTrackBarPosition(qint32 speed) const;
    // Panel 2 with the track bar at the speed limit in force, or no panel 2.
    void ShowSpeedTrackBar(bool show);
    // The panel under x; PanelCount beyond the last one.
    int PanelAt(int x) const;
    // The left edge of panel.
    int PanelLeft(int panel) const;

private:
    // The selected row: the focused one when it is selected, else the first; -1 for none.
    int selectedRow() const;
    // The download of the selected row in the download view, when exactly one row is selected.
    TDownloadFileData *selectedDownload() const;
    // Where panel 0's address ends and where the referer behind it ends (the same for a history record, whose
    // download is null, or a download without a referer), in the bar's coordinates.
    struct TLinkMeasures
    {
        int AddressEnd = 0;
        int RefererEnd = 0;
    };
    TLinkMeasures linkMeasures(const QString &address, const TDownloadFileData *download) const;
    // The measures of the one selected row's link; none outside the lists or without exactly one row.
    std::optional<TLinkMeasures> selectedLinkMeasures() const;
    bool showsSectionMap(const TDownloadFileData *download) const;
    void refresh();
    void showSectionMap();
    void hideSectionMap();
    void describeSelection(int row, bool &mapShown);
    void summariseSelection();
    void refreshCounters();
    // Panel 6: the total speed, and the upload speed while there is one.
    QString totalSpeedText() const;
    // The track bar reaches the fastest limit the connection type lets the user choose, and the one in force.
    void fitSpeedTrackBar();
    // The track bar's hint names the manual limit in force, the line's speed while none is set.
    void showSpeedLimitHint();
    void drawLink(QPainter &painter, const QRect &rect);
    int textWidth(const QString &text) const;
    // The width of all panels from first on.
    int widthFrom(int first) const;
    // The counters' panels keep room for three digits in the bar's font.
    void fitCountPanels();

    TMainForm &form;
    TSectionMapImages mapImages;
    // The parts of panel 0's link: the shown address and the referer behind the label.
    QString linkURL;
    QString linkReferer;
    bool handCursor = false;
    // Where the copy menu was opened, in the bar's coordinates.
    int menuX = 0;
};
