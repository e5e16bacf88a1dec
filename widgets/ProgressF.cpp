/*
 * Builds a fixed-size window with a label above a bar; Setup sets the range and direction by which
 * SetProgress turns a position into a bar value.
 */
#include "widgets/ProgressF.h"

#include <QLabel>
#include <QProgressBar>

TProgressForm::TProgressForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(366, 56);
    ProgressLabel = new QLabel(this);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressLabel->setGeometry(8, 8, 350, 17);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(8, 32, 350, 17);
    ProgressBar->setTextVisible(false);
}

void TProgressForm::Setup(const QString &caption, const QString &labelText, bool countDown, int maximum)
{
    setWindowTitle(caption);
    ProgressLabel->setText(labelText);
    CountDown = countDown;
    // A maximum of 0 or less gives the range 0 to 0, which Qt shows as a busy indicator.
    ProgressBar->setRange(0, qMax(0, maximum));
    ProgressBar->setValue(0);
}

void TProgressForm::SetProgress(int position)
{
    // Counting down from a maximum of 10, position 3 sets the value 7.
    ProgressBar->setValue(CountDown ? ProgressBar->maximum() - position : position);
    repaint();
}
