/*
 * Gives the program's windows shared Qt behaviour: keeping a frame inside its screen, shortening
 * text, finding file type icons, showing tray balloons and moving by word in address boxes.
 * Activation and word moves work through event filters that are children of the widget they serve
 * and so are deleted with it. Key presses and double-clicks reach the word filter, which asks
 * UrlWordBreakProc for cursor indexes and applies them to the edit. That function keeps no state,
 * while the icon cache lives until the program ends.
 */
#include "widgets/WindowHelpers.h"

#include <QComboBox>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>

namespace {

class TKeepOnDesktopFilter final : public QObject
{
public:
    explicit TKeepOnDesktopFilter(QWidget *form) : QObject(form), form(form) {}

    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning false below lets the form still handle its own activation after it has been
        // moved.
        if (event->type() == QEvent::WindowActivate)
            KeepFormOnDesktop(form);
        return false;
    }

private:
    QWidget *form;
};

// At most maxUnits UTF-16 units of text, one fewer where the cut would split a surrogate pair.
QString leftWhole(QStringView text, qsizetype maxUnits)
{
    // maxUnits must be at least 1 because the unit before the cut is inspected. With 63, a high
    // surrogate at index 62 shortens the result to 62 units.
    if (text.size() <= maxUnits)
        return text.toString();
    if (text[maxUnits - 1].isHighSurrogate())
        --maxUnits;
    return text.left(maxUnits).toString();
}

// The gaps in the ranges matter: 44 (comma), 91 and 93 (square brackets) and 95 (underscore)
// belong to words, while parentheses, 40 and 41, separate them.
bool isWordDelimiter(char16_t c)
{
    return (c >= 32 && c <= 43) || (c >= 45 && c <= 47) || (c >= 58 && c <= 64) || c == 92 || c == 94;
}

// Past the end stands the terminating NUL, a word character.
bool wordStartsAfter(QStringView text, qsizetype i)
{
    // Because NUL counts as a word character, a delimiter at the very end yields a stop at the
    // text's length.
    const char16_t next = i + 1 < text.size() ? text[i + 1].unicode() : 0;
    return isWordDelimiter(text[i].unicode()) && !isWordDelimiter(next);
}

// Serves the word moves and the double-click of one line edit; installed on the edit and, for a combo
// box, also on the combo box, which hands its keys to the edit without passing them through filters.
class TUrlWordBreakFilter final : public QObject
{
public:
    explicit TUrlWordBreakFilter(QLineEdit *edit) : QObject(edit), edit(edit) {}

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            return keyPress(static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::MouseButtonDblClick)
            return doubleClick(static_cast<QMouseEvent *>(event));
        return false;
    }

private:
    bool keyPress(QKeyEvent *key)
    {
        const bool right = key->matches(QKeySequence::MoveToNextWord) || key->matches(QKeySequence::SelectNextWord);
        const bool left =
            key->matches(QKeySequence::MoveToPreviousWord) || key->matches(QKeySequence::SelectPreviousWord);
        if (!right && !left)
            return false;
        const bool select = key->matches(QKeySequence::SelectNextWord) || key->matches(QKeySequence::SelectPreviousWord);
        const int from = edit->cursorPosition();
        const int to = UrlWordBreakProc(edit->text(), from,
                                        right ? TWordBreakAction::MoveRight : TWordBreakAction::MoveLeft, key->key());
        // A negative step count moves left, so one call serves both directions. Returning true
        // afterwards keeps the edit from making its own word move on top of this one.
        edit->cursorForward(select, to - from);
        return true;
    }

    // The word under the pointer with the delimiters that follow it, as Ctrl+Right would pass them.
    bool doubleClick(QMouseEvent *mouse)
    {
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QString text = edit->text();
        // The event may have been sent to the combo box, whose coordinates differ from the edit's,
        // so the position goes through global coordinates.
        const int at = edit->cursorPositionAt(edit->mapFromGlobal(mouse->globalPosition().toPoint()));
        const int end = UrlWordBreakProc(text, at, TWordBreakAction::MoveRight, 0);
        const int start = UrlWordBreakProc(text, end, TWordBreakAction::MoveLeft, 0);
        edit->setSelection(start, end - start);
        return true;
    }

    QLineEdit *edit;
};

// Password boxes keep their own moves, which reveal nothing of the text's structure.
void installOn(QLineEdit *edit, QWidget *comboBox)
{
    static constexpr char installed[] = "urlWordBreak";
    // The property marks an edit that already has its filter, so repeated installation adds no
    // second one.
    if (edit->echoMode() != QLineEdit::Normal || edit->property(installed).toBool())
        return;
    edit->setProperty(installed, true);
    auto *filter = new TUrlWordBreakFilter(edit);
    edit->installEventFilter(filter);
    if (comboBox)
        comboBox->installEventFilter(filter);
}

} // namespace

void KeepFormOnDesktop(QWidget *form)
{
    if (!form || !form->screen())
        return;
    const QRect desktop = form->screen()->availableGeometry();
    const QRect frame = form->frameGeometry();
    QPoint topLeft = frame.topLeft();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a desktop bottom
    // of 1079 and a frame 300 high, the new top is 780.
    if (frame.bottom() > desktop.bottom())
        topLeft.setY(desktop.bottom() + 1 - frame.height());
    if (frame.right() > desktop.right())
        topLeft.setX(desktop.right() + 1 - frame.width());
    if (topLeft != frame.topLeft())
        form->move(topLeft);
}

void KeepFormOnDesktopWhenActivated(QWidget *form)
{
    // form must not be null here, and each call adds another filter.
    form->installEventFilter(new TKeepOnDesktopFilter(form));
}

QString ShortenMiddle(const QString &text, int length)
{
    const QList<uint> characters = text.toUcs4();
    if (characters.size() <= length)
        return text;
    // For length 10 this gives a head of 4 and a tail of 3, which with the three dots makes 10.
    // The lower bounds of zero keep small lengths valid: below 3 the result is just "...".
    const qsizetype head = std::max(0, length / 2 - 1);
    const qsizetype tail = std::max<qsizetype>(0, length - head - 3);
    const auto toText = [](QList<uint> part) {
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(part.constData()), part.size());
    };
    return toText(characters.first(head)) + QStringLiteral("...") + toText(characters.last(tail));
}

QIcon FileTypeIcon(const QString &extension)
{
    if (extension.isEmpty())
        return {};
    // Theme lookups are slow and archives and link lists repeat few types.
    static QHash<QString, QIcon> known;
    // The cache has no lock, so calls must stay on one thread.
    const QString key = extension.toLower();
    if (const auto found = known.constFind(key); found != known.constEnd())
        return *found;
    // Matching by extension alone needs no such file on disk; the made-up name only carries the
    // extension.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + key, QMimeDatabase::MatchExtension);
    // The type's generic icon steps in when the theme lacks the specific one. The result is cached
    // even if it is a null icon.
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    known.insert(key, icon);
    return icon;
}

bool ShowTrayBalloonTip(QSystemTrayIcon *trayIcon, int seconds, int iconKind, QStringView title,
                        QStringView text)
{
    if (!trayIcon || !trayIcon->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    // Indexed by TBalloonIconKind, so the order must follow that enum; a kind outside it shows no
    // icon.
    static constexpr QSystemTrayIcon::MessageIcon icons[] = {QSystemTrayIcon::NoIcon, QSystemTrayIcon::Information,
                                                             QSystemTrayIcon::Warning, QSystemTrayIcon::Critical};
    const QSystemTrayIcon::MessageIcon icon =
        iconKind >= BalloonIconNone && iconKind <= BalloonIconError ? icons[iconKind] : QSystemTrayIcon::NoIcon;
    // showMessage takes milliseconds.
    trayIcon->showMessage(leftWhole(title, 63), leftWhole(text, 255), icon, seconds * 1000);
    return true;
}

int UrlWordBreakProc(QStringView text, int currentIndex, TWordBreakAction action, int lastKeyDown)
{
    const bool afterRightArrow = lastKeyDown == Qt::Key_Right;
    const int length = int(text.size());
    // An index outside the text is clamped, so the cursor may stand at length, where IsDelimiter
    // answers 0.
    const int current = qBound(0, currentIndex, length);
    switch (action) {
    case TWordBreakAction::IsDelimiter:
        return current < length && !afterRightArrow && isWordDelimiter(text[current].unicode()) ? 1 : 0;
    case TWordBreakAction::MoveLeft:
        // The delimiter right before the cursor would not move it; the first character never counts.
        for (int i = current - 1; i >= 1; --i) {
            if ((i < current - 1 || afterRightArrow) && wordStartsAfter(text, i))
                return i + 1;
        }
        return 0;
    case TWordBreakAction::MoveRight:
        for (int i = current; i < length; ++i) {
            if (wordStartsAfter(text, i))
                return i + 1;
        }
        return length;
    }
    return current;
}

void InstallUrlWordBreak(QWidget *form)
{
    // Combo boxes come first: their edits are also found by the second loop, which would mark them
    // as done without putting the filter on the combo box.
    for (QComboBox *comboBox : form->findChildren<QComboBox *>())
        InstallUrlWordBreakOnCombo(comboBox);
    for (QLineEdit *edit : form->findChildren<QLineEdit *>())
        installOn(edit, nullptr);
}

void InstallUrlWordBreakOnCombo(QComboBox *comboBox)
{
    if (QLineEdit *edit = comboBox->lineEdit())
        installOn(edit, comboBox);
}
