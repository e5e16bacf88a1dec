#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The small always-on-top window that long loops of reading show; it has no close button, since the
// loop that shows it decides when it goes.
class TProgressForm final : public QDialog
{
    Q_OBJECT

public:
    explicit TProgressForm(QWidget *owner);

    void Setup(const QString &caption, const QString &labelText, bool countDown, int maximum);
    // In count-down mode the bar empties as position grows. Painted at once: the loops that call this
    // run no events.
    void SetProgress(int position);

    QLabel *ProgressLabel = nullptr;
    QProgressBar *ProgressBar = nullptr;
    bool CountDown = false;
};
