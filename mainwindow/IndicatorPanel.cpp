/*
 * Puts a speed graph on the main window's toolbar line, keeps it supplied with samples and draws
 * it on request. The constructor builds only the widgets; the indicator is made and freed by
 * separate calls, and outside that span sampling, painting, reconfiguring and exporting do
 * nothing. Samples arrive through AddTickSample, while Qt's paint events reach the same indicator
 * through the paint box and IndicatorPaintBoxPaint. The form holds a borrowed pointer to the
 * indicator owned here, so the two are set and cleared together. Every change of height ends in
 * Panel1Resize, which works out the rest of the geometry.
 */
#include "mainwindow/IndicatorPanel.h"

#include <QPainter>
#include <QSaveFile>
#include <QToolBar>
#include <cmath>
#include <functional>

#include "widgets/FormParts.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/MainF.h"
#include "mainwindow/ProgramNotices.h"
#include "mainwindow/QuickSearch.h"
#include "mainwindow/Skin.h"

namespace {

// Passes its paint events to a function, so that the panel can draw on a widget without being one
// itself.
class TIndicatorPaintBox final : public QWidget
{
public:
    TIndicatorPaintBox(QWidget *parent, std::function<void(QPainter &)> paint)
        : QWidget(parent), paint(std::move(paint))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Qt lets a widget be painted only during its paint event, so the painter is made here and
        // lent for the one call.
        QPainter painter(this);
        paint(painter);
    }

private:
    std::function<void(QPainter &)> paint;
};

} // namespace

TIndicatorPanel::TIndicatorPanel(TMainForm &form) : form(form)
{
    IndicatorToolBar = NewNamed<QToolBar>(&form, "IndicatorToolBar");
    IndicatorToolBar->setMovable(false);
    IndicatorToolBar->setFloatable(false);
    IndicatorToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    Panel1 = NewNamed<QWidget>(IndicatorToolBar, "Panel1");
    // The function holds this panel's pointer, so the panel must outlive the last painting of the
    // box.
    IndicatorPaintBox = new TIndicatorPaintBox(
        Panel1, [this](QPainter &painter) { IndicatorPaintBoxPaint(painter); });
    IndicatorPaintBox->setObjectName(QStringLiteral("IndicatorPaintBox"));
    IndicatorPaintBox->setFixedSize(PaintBoxWidth, PaintBoxHeight);
    SetPanelHeight(PaintBoxHeight + 4);
    IndicatorToolBar->addWidget(Panel1);
    // Right after the buttons, before the search box that takes the rest of the line.
    form.insertToolBar(form.QuickSearch->SearchToolBar, IndicatorToolBar);
}

TIndicatorPanel::~TIndicatorPanel() = default;

TIndicatorLook TIndicatorPanel::skinLook() const
{
    // Gathered anew on each call, so a switch of skin or language shows once the indicator is
    // reconfigured. KeptTexts must be refilled before that, or the old speed format is handed over
    // again.
    const TMySkin &skin = *form.Skin;
    return {.BackgroundFile = form.SkinDir + QStringLiteral("spd_ind.bmp"),
            .ColumnFile = form.SkinDir + QStringLiteral("spd_indl.bmp"),
            .TransparentColor = skin.TransparentColor,
            .ColumnColor = skin.IndicatorInfoColor,
            .TextColor = skin.IndicatorTextColor,
            .TextHighlightColor = skin.IndicatorTextHighlightColor,
            .SpeedFormat = form.KeptTexts[12035]};
}

void TIndicatorPanel::CreateSpeedIndicator()
{
    Indicator = std::make_unique<TTimeSpeedIndicator>(IndicatorPaintBox, IndicatorPaintBox->width(),
                                                      IndicatorPaintBox->height(), ScaleUnit, skinLook());
    form.SpeedIndicator = Indicator.get();
}

void TIndicatorPanel::ReconfigureSpeedIndicator()
{
    if (!Indicator)
        return;
    Indicator->Reconfigure(IndicatorPaintBox->width(), IndicatorPaintBox->height(), ScaleUnit, skinLook());
    // A language switch comes here too: the tip speaks the new language before the next tick.
    showSpeedTip(CoreState().TotalSpeed);
}

void TIndicatorPanel::FreeSpeedIndicator()
{
    // The form's pointer is cleared before the object goes, so that it never points to a freed
    // indicator; a pointer to another object is left alone.
    if (form.SpeedIndicator == Indicator.get())
        form.SpeedIndicator = nullptr;
    Indicator.reset();
}

void TIndicatorPanel::SetPaintBoxHeight(int height)
{
    IndicatorPaintBox->setFixedHeight(height);
    Panel1Resize();
}

void TIndicatorPanel::SetPanelHeight(int height)
{
    Panel1->setFixedHeight(height);
    Panel1Resize();
}

// The box's height is always fixed, so that the size the layout has not given it yet is known.
void TIndicatorPanel::Panel1Resize()
{
    const int height = Panel1->maximumHeight();
    // With the constructor's sizes this is 44 + 120 - 40 = 124, which leaves a margin of 2 on all
    // four sides. The paint box must have its new height before this runs.
    const int width = height + IndicatorPaintBox->width() - IndicatorPaintBox->height();
    Panel1->setFixedWidth(width);
    // An odd difference gives a half, which the default rounding mode takes to the even number: 5
    // becomes 2, 7 becomes 4.
    IndicatorPaintBox->move(int(std::nearbyint((width - IndicatorPaintBox->width()) / 2.0)),
                            int(std::nearbyint((height - IndicatorPaintBox->height()) / 2.0)));
}

void TIndicatorPanel::IndicatorPaintBoxPaint(QPainter &painter)
{
    if (Indicator)
        Indicator->Paint(painter);
}

void TIndicatorPanel::AddTickSample(qint64 tick)
{
    if (!Indicator)
        return;
    // Read once, so that the graph, the tip and the browser toolbars show the same figure for this
    // tick.
    const qint32 speed = CoreState().TotalSpeed;
    // The remainder wraps the tick round the graph: with an inner width of 100, tick 250 lands at
    // 50. The inner width must not be zero.
    Indicator->AddSample(speed, int(tick % Indicator->InnerWidth()), false);
    showSpeedTip(speed);
    if (form.ProgrammOptions && form.ProgrammOptions->IEToolbarPresent)
        form.Notices->SendToolbarsSpeed(speed, Indicator->GetScale());
}

// The number in the graph is its scale, not the speed: the tip says so, beside the speed as the status bar
// writes it. A wrapped tip keeps each number beside its unit.
void TIndicatorPanel::showSpeedTip(qint32 speed)
{
    const auto unbroken = [](QString text) { return text.replace(u' ', QChar::Nbsp); };
    // A negative total is shown as zero.
    const QString now = form.SpeedToText(std::max(0, speed));
    IndicatorPaintBox->setToolTip(
        FormatTemplate(form.MainText(12620), unbroken(Indicator->ScaleText().trimmed()), unbroken(now)));
}

bool TIndicatorPanel::ExportIndicatorPicture() const
{
    if (!Indicator)
        return false;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a reader does not
    // meet half a picture, and a failed save leaves the earlier one as it was.
    QSaveFile file(AppContext().TempDir + QStringLiteral("indicator.bmp"));
    if (file.open(QIODevice::WriteOnly) && Indicator->GetImage().save(&file, "BMP") && file.commit())
        return true;
    qWarning("The speed indicator's picture could not be written: %s", qPrintable(file.errorString()));
    return false;
}
