/*
 * Draws Windows-style device-context calls with Qt. CFont keeps a LOGFONT beside the QFont built
 * from it, CBrush and CPen keep a colour and width, and CBitmap owns a QImage. CDC owns an HDC, a
 * CDeviceContext; SelectObject swaps pointers in that context's state. Drawing calls ask the
 * context for an active QPainter, which a CMemoryDevice has only while a non-empty bitmap is
 * selected into it. A bitmap must be created and selected before any drawing has an effect.
 * CBitmap and CMemoryDevice point at each other, and Select keeps both sides in step.
 */
#include "platform/Gdi.h"

#include "platform/GdiDevice.h"
#include "platform/Image.h"
#include "platform/QtText.h"
#include "platform/Window.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
QColor ToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

QRect ToQRect(const RECT& r)
{
    // RECT right and bottom are exclusive: {10, 20, 30, 25} becomes a 20 by 5 rectangle at (10,
    // 20).
    return QRect(int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top));
}
} // namespace

// Keeps the LOGFONT exactly as given, so GetLogFont returns it unchanged, beside the QFont derived
// from it.
struct CFont::Request
{
    LOGFONT logFont;
    QFont font;
};

QFont QtFont(const CFont* font)
{
    // A null font, or one never created, draws with Qt's default font.
    return font && font->m_font ? font->m_font->font : QFont();
}

namespace
{
// The font the device has selected, or Qt's default.
QFont FontOf(const CDeviceContext& dc)
{
    return QtFont(dc.font);
}
} // namespace

namespace
{
// The desktop's usual message font: 9 points at 96 pixels an inch, the pixels the program's screens
// and their list columns are laid out in.
constexpr LONG MessageFontHeight = -12;

// A sans serif of Arial's widths, which those columns were made for. Liberation Sans has them;
// without it fontconfig picks what stands in for Arial.
const char* MessageFontFace()
{
    // The font database is asked only once a Qt application exists; before that the face is Arial.
    if (QGuiApplication::instance() && QFontDatabase::hasFamily(QStringLiteral("Liberation Sans")))
        return "Liberation Sans";
    return "Arial";
}
} // namespace

BOOL SystemParametersInfo(UINT action, UINT /*param*/, void* value, UINT /*winIni*/)
{
    // Only the message font of NONCLIENTMETRICS is filled; its other members stay as the caller
    // had them.
    if (action != SPI_GETNONCLIENTMETRICS || value == nullptr)
        return FALSE;
    auto* metrics = static_cast<NONCLIENTMETRICS*>(value);
    LOGFONT& lf = metrics->lfMessageFont;
    lf = LOGFONT();
    lf.lfHeight = MessageFontHeight;
    lf.lfWeight = FW_NORMAL;
    std::strncpy(lf.lfFaceName, MessageFontFace(), LF_FACESIZE - 1);
    return TRUE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCSTR faceName)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    // Width, escapement, orientation, character set, precisions, quality and pitch are kept in the
    // LOGFONT only; CreateFontIndirect builds the QFont without them.
    if (faceName)
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf)
{
    // A font that already holds one refuses a second until DeleteObject.
    if (m_font || lf == nullptr)
        return FALSE;
    const std::string face(lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE - 1));
    QFont font(ToQString(face));
    const int weight = lf->lfWeight;
    // Zero or a negative weight means normal; any other is held within 1 to 1000.
    font.setWeight(QFont::Weight(weight <= 0 ? FW_NORMAL : std::clamp(weight, 1, 1000)));
    font.setItalic(lf->lfItalic != 0);
    font.setUnderline(lf->lfUnderline != 0);
    font.setStrikeOut(lf->lfStrikeOut != 0);
    // Metrics are taken in device units: hinting would tie them to a screen.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    const LONG height = lf->lfHeight;
    // A negative height is the em size in pixels, taken as is: -12 gives 12 pixels.
    int pixels = int(height < 0 ? -height : height);
    if (height > 0)
    {
        // A cell height: scale the em so that ascent plus descent come to the asked height.
        QFont probe = font;
        probe.setPixelSize(1000);
        // Example: asked for 20 with the probe's ascent plus descent at 1150, the em becomes
        // round(20 * 1000 / 1150) = 17 pixels.
        const qreal cell = QFontMetricsF(probe).ascent() + QFontMetricsF(probe).descent();
        if (cell > 0)
            pixels = std::max(1, int(std::lround(height * 1000.0 / cell)));
    }
    if (pixels == 0)
        pixels = 16;
    font.setPixelSize(pixels);
    auto request = std::make_shared<Request>();
    request->logFont = *lf;
    request->font = font;
    m_font = std::move(request);
    return TRUE;
}

BOOL CFont::DeleteObject()
{
    if (!m_font)
        return FALSE;
    m_font.reset();
    return TRUE;
}

BOOL CFont::GetLogFont(LOGFONT* font) const
{
    if (!m_font || font == nullptr)
        return FALSE;
    *font = m_font->logFont;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour)
{
    // Created once: a second call fails until DeleteObject.
    if (m_created)
        return FALSE;
    m_colour = colour;
    m_created = true;
    return TRUE;
}

BOOL CBrush::DeleteObject()
{
    const bool was = m_created;
    m_created = false;
    return was ? TRUE : FALSE;
}

BOOL CPen::CreatePen(int /*style*/, int width, COLORREF colour)
{
    if (m_created)
        return FALSE;
    // Style is ignored, and a width under 1 is drawn as 1.
    m_width = std::max(1, width);
    m_colour = colour;
    m_created = true;
    return TRUE;
}

BOOL CPen::DeleteObject()
{
    const bool was = m_created;
    m_created = false;
    return was ? TRUE : FALSE;
}

// The image starts empty rather than null, so m_image can always be dereferenced.
CBitmap::CBitmap() : m_image(std::make_unique<QImage>()) {}

CBitmap::~CBitmap()
{
    DeleteObject();
}

const void* CBitmap::GetSafeHandle() const
{
    // The bitmap's own address stands for a handle, and only while it holds an image.
    return m_image->isNull() ? nullptr : this;
}

const QImage& CBitmap::GetImage() const
{
    return *m_image;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* /*dc*/, int width, int height)
{
    // The device is ignored: the image is 32-bit RGB, filled black, and refused when a size is not
    // positive or an image is already held.
    if (!m_image->isNull() || width <= 0 || height <= 0)
        return FALSE;
    *m_image = QImage(width, height, QImage::Format_RGB32);
    if (m_image->isNull())
        return FALSE;
    m_image->fill(Qt::black);
    return TRUE;
}

BOOL CBitmap::DeleteObject()
{
    // Leaving its memory device first ends the painter working on the image before that image is
    // dropped; the bitmap is released even when empty.
    if (m_selectedInto)
        m_selectedInto->Select(nullptr);
    if (m_image->isNull())
        return FALSE;
    *m_image = QImage();
    return TRUE;
}

CDeviceContext::~CDeviceContext() = default;

CMemoryDevice::~CMemoryDevice()
{
    // Releases the bitmap, so it no longer points back at a device that is gone.
    Select(nullptr);
}

QPaintDevice* CMemoryDevice::PaintDevice()
{
    return m_bitmap ? m_bitmap->m_image.get() : nullptr;
}

QPainter* CMemoryDevice::DrawingPainter()
{
    // A painter that could not begin on the image reports inactive and draws nothing.
    return m_painter && m_painter->isActive() ? m_painter.get() : nullptr;
}

const QImage* CMemoryDevice::SourceImage() const
{
    return m_bitmap ? m_bitmap->m_image.get() : nullptr;
}

CBitmap* CMemoryDevice::Select(CBitmap* bitmap)
{
    CBitmap* previous = m_bitmap;
    // The painter is ended before the bitmaps change, so nothing paints on an image that is about
    // to be handed back.
    m_painter.reset();
    if (previous)
        previous->m_selectedInto = nullptr;
    m_bitmap = nullptr;
    // An empty bitmap only deselects; the previous one is still returned.
    if (bitmap && !bitmap->m_image->isNull())
    {
        // A bitmap is in one memory DC at a time.
        if (bitmap->m_selectedInto)
            bitmap->m_selectedInto->Select(nullptr);
        m_bitmap = bitmap;
        bitmap->m_selectedInto = this;
        m_painter = std::make_unique<QPainter>(bitmap->m_image.get());
    }
    return previous;
}

BOOL DeleteDC(HDC dc)
{
    if (dc == nullptr)
        return FALSE;
    delete dc;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    if (m_hDC == nullptr)
        return FALSE;
    // Detach hands the device over, so the CDC no longer refers to it once it is deleted.
    return ::DeleteDC(Detach());
}

CDC::~CDC()
{
    // A CDC owns an attached device and deletes it unless it was detached first.
    if (m_hDC)
        delete Detach();
}

BOOL CDC::CreateCompatibleDC(CDC* /*dc*/)
{
    return Attach(new CMemoryDevice);
}

BOOL CDC::Attach(HDC dc)
{
    // An attached device is never replaced: a second Attach fails.
    if (dc == nullptr || m_hDC != nullptr)
        return FALSE;
    m_hDC = dc;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC dc = m_hDC;
    m_hDC = nullptr;
    return dc;
}

namespace
{
// Sets one piece of the device's state and answers the one before (zero without a device).
template <class T> T SwapState(HDC dc, T CDeviceContext::*field, T value)
{
    // A pointer to member lets one helper swap any field; without a device nothing is stored and
    // the returned zero is a default T.
    return dc ? std::exchange(dc->*field, value) : T();
}
} // namespace

CFont* CDC::SelectObject(CFont* font)
{
    // A font not yet created is refused, the selected one stays, and nullptr is returned.
    if (font == nullptr || !font->GetSafeHandle())
        return nullptr;
    return SwapState(m_hDC, &CDeviceContext::font, font);
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    return SwapState(m_hDC, &CDeviceContext::brush, brush);
}

CPen* CDC::SelectObject(CPen* pen)
{
    return SwapState(m_hDC, &CDeviceContext::pen, pen);
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    // Only a memory device holds bitmaps; any other device, or none, selects nothing.
    auto* memory = dynamic_cast<CMemoryDevice*>(m_hDC);
    return memory ? memory->Select(bitmap) : nullptr;
}

UINT CDC::SetTextAlign(UINT flags)
{
    return SwapState(m_hDC, &CDeviceContext::textAlign, flags);
}

COLORREF CDC::SetTextColor(COLORREF colour)
{
    return SwapState(m_hDC, &CDeviceContext::textColour, colour);
}

int CDC::SetBkMode(int mode)
{
    return SwapState(m_hDC, &CDeviceContext::backMode, mode);
}

CSize CDC::GetTextExtent(const std::string& text) const
{
    // Measures need a paint device, so without a selected bitmap the extent is zero.
    if (m_hDC == nullptr || m_hDC->PaintDevice() == nullptr)
        return {};
    const QFontMetricsF metrics(FontOf(*m_hDC), m_hDC->PaintDevice());
    return CSize{LONG(std::lround(metrics.horizontalAdvance(ToQString(text)))),
                 LONG(std::lround(metrics.ascent() + metrics.descent()))};
}

BOOL CDC::TextOut(int x, int y, const std::string& text)
{
    QPainter* painter = m_hDC ? m_hDC->DrawingPainter() : nullptr;
    if (painter == nullptr)
        return FALSE;
    const QFont font = FontOf(*m_hDC);
    painter->setFont(font);
    const QFontMetricsF metrics(font, m_hDC->PaintDevice());
    const QString string = ToQString(text);
    const qreal width = metrics.horizontalAdvance(string);
    qreal left = x;
    // Centre is tested as the whole mask before right alone, since its bits may include the right
    // bit: at x 100 with text 40 wide, centre starts at 80 and right at 60.
    if ((m_hDC->textAlign & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if (m_hDC->textAlign & TA_RIGHT)
        left -= width;
    // Opaque mode fills the text cell, its advance wide and ascent plus descent tall, with the
    // background colour first.
    if (m_hDC->backMode == OPAQUE)
        painter->fillRect(QRectF(left, y, width, metrics.ascent() + metrics.descent()),
                          ToQColor(m_hDC->backColour));
    // Qt places text by its baseline; the reference point here is the top of the cell.
    painter->setPen(ToQColor(m_hDC->textColour));
    painter->drawText(QPointF(left, y + metrics.ascent()), string);
    return TRUE;
}

BOOL CDC::FillRect(const RECT* rect, CBrush* brush)
{
    QPainter* painter = m_hDC ? m_hDC->DrawingPainter() : nullptr;
    // A brush that was never created draws nothing and fails.
    if (painter == nullptr || rect == nullptr || brush == nullptr || !brush->GetSafeHandle())
        return FALSE;
    painter->fillRect(ToQRect(*rect), ToQColor(brush->GetColour()));
    return TRUE;
}

void CDC::FillSolidRect(const RECT* rect, COLORREF colour)
{
    CBrush brush(colour);
    // Goes through FillRect, so the temporary brush must hold a handle for anything to be drawn.
    FillRect(rect, &brush);
}

namespace
{
// Shapes are outlined with the selected pen (a thin black line without one) and filled with the
// selected brush (unfilled without one), with hard edges as the system draws them.
void UseShapeTools(const CDeviceContext& dc, QPainter& painter)
{
    if (dc.pen && dc.pen->GetSafeHandle())
        painter.setPen(QPen(ToQColor(dc.pen->GetColour()), dc.pen->GetWidth()));
    else
        painter.setPen(QPen(Qt::black, 1));
    if (dc.brush && dc.brush->GetSafeHandle())
        painter.setBrush(ToQColor(dc.brush->GetColour()));
    else
        painter.setBrush(Qt::NoBrush);
    // Antialiasing is turned off so edges are hard, as GDI draws them.
    painter.setRenderHint(QPainter::Antialiasing, false);
}
} // namespace

BOOL CDC::Ellipse(int left, int top, int right, int bottom)
{
    QPainter* painter = m_hDC ? m_hDC->DrawingPainter() : nullptr;
    if (painter == nullptr)
        return FALSE;
    UseShapeTools(*m_hDC, *painter);
    // The corners give a bounding box; right and bottom are exclusive, as in a RECT.
    painter->drawEllipse(QRect(left, top, right - left, bottom - top));
    return TRUE;
}

BOOL CDC::Polygon(const POINT* points, int count)
{
    QPainter* painter = m_hDC ? m_hDC->DrawingPainter() : nullptr;
    // Fewer than two points make no shape and are refused.
    if (painter == nullptr || points == nullptr || count < 2)
        return FALSE;
    UseShapeTools(*m_hDC, *painter);
    QPolygon polygon;
    for (int i = 0; i < count; ++i)
        polygon << QPoint(points[i].x, points[i].y);
    painter->drawPolygon(polygon);
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD /*rop*/)
{
    QPainter* painter = m_hDC ? m_hDC->DrawingPainter() : nullptr;
    const QImage* image = source && source->m_hDC ? source->m_hDC->SourceImage() : nullptr;
    if (painter == nullptr || image == nullptr || width <= 0 || height <= 0)
        return FALSE;
    // Source mode copies the pixels, alpha included, instead of blending them; the mode is set
    // back afterwards so later drawing blends as normal. The raster operation is ignored, and both
    // rectangles are the same size, so nothing is scaled.
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QRect(x, y, width, height), *image, QRect(xSource, ySource, width, height));
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return TRUE;
}

int CDC::StretchDIBits(int x, int y, int width, int height, const CImage& image)
{
    QPainter* painter = m_hDC ? m_hDC->DrawingPainter() : nullptr;
    if (painter == nullptr || image.IsNull())
        return 0;
    // The whole image is scaled into the target rectangle; its height is returned as the count of
    // lines drawn.
    painter->drawImage(QRect(x, y, width, height), image.GetImage());
    return image.GetHeight();
}
