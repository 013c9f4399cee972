#pragma once
// Real input for widgets in offscreen tests: mouse and key events delivered as Qt delivers them
// (to the widget that holds the mouse, with the buttons held), and event processing until a
// condition holds.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "platform/Sync.h"
#include "platform/Window.h"
#include "tests/tools/HangBound.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void Press(QWidget* widget, QPoint at)
{
    SendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
}
inline void Release(QWidget* widget, QPoint at)
{
    SendMouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
}
inline void MoveHeld(QWidget* widget, QPoint at)
{
    SendMouse(widget, QEvent::MouseMove, at, Qt::LeftButton);
}
inline void DoubleClick(QWidget* widget, QPoint at)
{
    Press(widget, at);
    Release(widget, at);
    SendMouse(widget, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    Release(widget, at);
}
inline void Click(QWidget* widget, QPoint at)
{
    Press(widget, at);
    Release(widget, at);
}

inline void SendKey(QWidget* widget, QEvent::Type type, int key, const QString& text = QString(),
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(type, key, modifiers, text);
    QApplication::sendEvent(widget, &event);
}
inline void TypeKey(QWidget* widget, int key, const QString& text = QString(),
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    SendKey(widget, QEvent::KeyPress, key, text, modifiers);
    SendKey(widget, QEvent::KeyRelease, key, text, modifiers);
}

// Handles posted events until the condition holds; false when it still does not after the time.
// Between looks it sleeps until an event comes or the timer ticks: a loop that spun took a busy
// machine's cores from the threads it waited for. What changes without an event is seen at the tick.
inline bool ProcessEventsUntil(const std::function<bool()>& condition,
                               std::chrono::milliseconds within = HangBound)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    QTimer tick;
    tick.start(std::chrono::milliseconds(5));
    for (bool first = true;; first = false)
    {
        QApplication::sendPostedEvents();
        if (first)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        else
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
}

// A parent window that keeps the commands it receives.
class CCommandRecorder : public CWnd
{
public:
    std::vector<WPARAM> commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM /*lParam*/) override
    {
        commands.push_back(wParam);
        return TRUE;
    }
};

// Runs the work on a thread of its own and serves only its sends here: nothing is painted
// meanwhile, so whatever a window asks for during the work, the sent message itself asked.
inline void OnWorkerServingSends(const std::function<void()>& work)
{
    // Waited for asleep: a wait that spun took a busy machine's cores from the worker.
    CEvent done(FALSE, TRUE);
    std::thread worker(
        [&]
        {
            work();
            done.SetEvent();
        });
    WaitForSingleObjectServingSends(done, INFINITE);
    worker.join();
}

// Handles everything posted so far, twice over, so that what it posted in turn is handled too.
inline void ProcessPostedEvents()
{
    for (int i = 0; i < 3; ++i)
    {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QStyle>
#include <QTableView>
#include <cctype>
#include <string>

// What a list cell shows: its text cut with "..." to the cell's width in the list's font, less
// the grid line and the margins the list draws its texts with.
inline std::string ShownCellText(QTableView* table, int row, int column)
{
    const QString text = table->model()->index(row, column).data(Qt::DisplayRole).toString();
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const int width = table->columnWidth(column) - (table->showGrid() ? 1 : 0) - 2 * margin;
    return QFontMetrics(table->font()).elidedText(text, Qt::ElideRight, width).toStdString();
}

// Keeps a screen for looking at: ui-pngs/<name>.png in the build folder.
inline void SaveShot(const QImage& image, std::string name)
{
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            c = '-';
    const QString folder = QStringLiteral(SCRIBENT_UI_PNGS);
    QDir().mkpath(folder);
    image.save(folder + "/" + QString::fromStdString(name) + ".png");
}
