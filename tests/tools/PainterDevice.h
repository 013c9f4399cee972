#pragma once
// A device context that draws with a test's own painter, so that a test can look at the painter
// after a platform call; and the platform's sizes and rectangles in Qt's terms.
#include "platform/GdiDevice.h"

#include <QPainter>
#include <QRect>
#include <QSize>

class PainterDevice : public CDeviceContext
{
public:
    explicit PainterDevice(QPainter& painter) : m_painter(painter) {}

private:
    QPaintDevice* PaintDevice() override { return m_painter.device(); }
    QPainter* DrawingPainter() override { return m_painter.isActive() ? &m_painter : nullptr; }

    QPainter& m_painter;
};

inline RECT ToRect(const QRect& rect)
{
    return RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

inline QSize ToQSize(const CSize& size)
{
    return QSize(int(size.cx), int(size.cy));
}
