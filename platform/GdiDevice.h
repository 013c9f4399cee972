#pragma once
// The Qt side of the drawing calls, for the platform's own sources and for tests: the paint device
// and painter behind an HDC, and fonts and bitmaps as Qt draws them. Only platform/ includes it,
// so the layers above draw through Gdi.h alone.
#include "platform/Gdi.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <memory>

class QPaintDevice;

// The font as Qt draws it, Qt's default for none.
QFont QtFont(const CFont* font);

// What an HDC names: one paint device with its painter and the objects selected into it. The
// device and its painter are for the platform's drawing calls alone.
class CDeviceContext
{
public:
    virtual ~CDeviceContext();

    CFont* font = nullptr;
    CBrush* brush = nullptr;
    CPen* pen = nullptr;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF backColour = RGB(255, 255, 255);
    int backMode = OPAQUE;
    UINT textAlign = 0;

private:
    friend class CDC;
    friend class CImage;

    // The device whose metrics fonts use; null when there is nothing to draw on.
    virtual QPaintDevice* PaintDevice() = 0;
    // The painter to draw with now, or null (no bitmap selected, no page open, ...).
    virtual QPainter* DrawingPainter() = 0;
    // The image a memory DC draws into, for copying from it; null for other devices.
    virtual const QImage* SourceImage() const { return nullptr; }
};

class CMemoryDevice : public CDeviceContext
{
public:
    ~CMemoryDevice() override;
    // Ends drawing into the current bitmap and starts on the new one (or none).
    CBitmap* Select(CBitmap* bitmap);

private:
    QPaintDevice* PaintDevice() override;
    QPainter* DrawingPainter() override;
    const QImage* SourceImage() const override;

    CBitmap* m_bitmap = nullptr;
    std::unique_ptr<QPainter> m_painter;
};
