// The keys page of the settings window: its seven buttons edit the global hot keys.
#include <QLabel>
#include <QPushButton>

#include "dialogs/OptionsF.h"
#include "dialogs/SetHotKeyF.h"
#include "foundation/ProgrammOptions.h"

namespace {

constexpr int HotKeyCount = 7;

// The hot key's registration id, which is the button's Tag.
int hotKeyId(const QPushButton *button)
{
    return button->property("Tag").toInt();
}

// The label of the button's row: "OpenCloseHKBitBtn" stands beside "OpenCloseHKLabel".
QString rowLabelName(const QPushButton *button)
{
    return button->objectName().replace(QLatin1String("BitBtn"), QLatin1String("Label"));
}

} // namespace

QList<QPushButton *> TOptionsForm::hotKeyButtons() const
{
    QList<QPushButton *> buttons;
    for (QPushButton *button : findChildren<QPushButton *>()) {
        const int id = hotKeyId(button);
        if (button->objectName().endsWith(QLatin1String("HKBitBtn")) && id >= 1 && id <= HotKeyCount)
            buttons.append(button);
    }
    return buttons;
}

void TOptionsForm::connectHotKeyButtons()
{
    for (QPushButton *button : hotKeyButtons())
        connect(button, &QPushButton::clicked, this, [this, button] { OpenCloseHKBitBtnClick(button); });
}

void TOptionsForm::OpenCloseHKBitBtnClick(QPushButton *button)
{
    const auto *label = findChild<QLabel *>(rowLabelName(button));
    TSetHotKeyForm window(mainForm, this);
    if (!window.Execute(label ? label->text() : QString(), Options->HotKey(hotKeyId(button))))
        return;
    HotKeysChanged = true;
    ShowHotKeyTexts();
    ApplySpeedButton->setEnabled(true);
}

void TOptionsForm::ShowHotKeyTexts()
{
    for (QPushButton *button : hotKeyButtons())
        button->setText(Options->HotKeyText(Options->HotKey(hotKeyId(button)), true, host.CurrentLanguage()));
}
