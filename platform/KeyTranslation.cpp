// Qt's key and input method events as the key messages and characters a window expects.
#include "platform/CodePage.h"
#include "platform/WindowWidget.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>

#include <string>

UINT VirtualKeyOf(const QKeyEvent* event)
{
    const int key = event->key();
    // Letters, digits and space are returned as Qt's code unchanged. F1 to F24 run consecutively
    // in both sets, so F5 becomes VK_F1 + 4. Any key not handled gives 0, which the callers take
    // to mean no key message.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) ||
        key == Qt::Key_Space)
        return UINT(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + UINT(key - Qt::Key_F1);
    switch (key)
    {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

namespace
{
bool IsExtendedKey(UINT key)
{
    // VK_PRIOR through VK_DOWN is one run: page up, page down, end, home and the arrows.
    return (key >= VK_PRIOR && key <= VK_DOWN) || key == VK_INSERT || key == VK_DELETE;
}

// Each character of the text as the code page's byte; characters it lacks, and delete, are left out.
std::string Cp1252Characters(const QString& text)
{
    std::string bytes;
    for (const char32_t c : text.toStdU32String())
    {
        const unsigned char byte = UnicodeToCp1252(c);
        // UnicodeToCp1252 answers '?' for a character the code page lacks, so a '?' byte is kept
        // only when the input was '?' itself.
        if ((byte == '?' && c != U'?') || c == 0x7F)
            continue;
        bytes.push_back(char(byte));
    }
    return bytes;
}

// Sends the characters one by one while the window lives.
void RouteCharacters(QWidget* widget, CWidgetLink& link, const std::string& characters, LPARAM flags)
{
    // QPointer becomes null once the widget is destroyed, which routing a character may do.
    const QPointer<QWidget> alive(widget);
    for (const char c : characters)
    {
        if (!alive || link.Owner() == nullptr)
            return;
        link.Route(WM_CHAR, WPARAM(static_cast<unsigned char>(c)), flags);
    }
}
} // namespace

void RouteKeyPress(QWidget* widget, CWidgetLink& link, QKeyEvent* event)
{
    const QPointer<QWidget> alive(widget);
    const UINT key = VirtualKeyOf(event);
    // 1 is the repeat count in the low bits.
    const LPARAM flags = 1 | (IsExtendedKey(key) ? KF_EXTENDED_BIT : 0);
    if (key != 0)
        link.Route(WM_KEYDOWN, key, flags);
    // Routing WM_KEYDOWN may destroy the window, so the characters follow only while it still
    // lives.
    if (alive)
        RouteCharacters(widget, link, Cp1252Characters(event->text()), 1);
}

void RouteKeyRelease(CWidgetLink& link, QKeyEvent* event)
{
    const UINT key = VirtualKeyOf(event);
    if (key != 0)
        link.Route(WM_KEYUP, key, 1 | (IsExtendedKey(key) ? KF_EXTENDED_BIT : 0) | (LPARAM(0xC000) << 16));
}

void RouteInputMethod(QWidget* widget, CWidgetLink& link, QInputMethodEvent* event)
{
    RouteCharacters(widget, link, Cp1252Characters(event->commitString()), 1);
}
