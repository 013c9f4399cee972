#pragma once
// Device contexts, fonts, brushes, pens and bitmaps. A device context is a QPainter on a paint
// device: a printer (Printing.h), a QImage held by a bitmap (memory DC) or a window while it
// paints (CPaintDC). Memory DCs never use QPixmap, so the same code runs on printing threads.
// Coordinates are device units: pixels on screen and in bitmaps. Texts are Windows-1252.
// The Qt side (the device behind an HDC, fonts as Qt draws them) is in GdiDevice.h, for the
// platform's own sources; this header needs no Qt.
#include "platform/WinTypes.h"

#include <memory>
#include <string>

class QFont;
class QImage;
class CImage;
class CWnd;
struct POINT;

// Red in the low byte, then green, then blue.
using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c)
{
    return BYTE(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c)
{
    return BYTE((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c)
{
    return BYTE((c >> 16) & 0xFF);
}

struct RECT
{
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
using LPRECT = RECT*;

inline LONG RectWidth(const RECT& r)
{
    return r.right - r.left;
}
inline LONG RectHeight(const RECT& r)
{
    return r.bottom - r.top;
}
// Grows the rectangle by dx on the left and right and dy on the top and bottom (shrinks when negative).
inline void InflateRect(RECT* r, int dx, int dy)
{
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
}
inline bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct CSize
{
    LONG cx = 0;
    LONG cy = 0;
};

// Font requests.
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE FF_SWISS = 0x20;
constexpr int LF_FACESIZE = 32;

struct LOGFONT
{
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};

// What the shell asks of the system's metrics: the font of message boxes.
struct NONCLIENTMETRICS
{
    UINT cbSize = sizeof(NONCLIENTMETRICS);
    LOGFONT lfMessageFont;
};
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
// Fills the metrics with the usual desktop message font (9 points, a sans serif of Arial's
// widths); false for other requests.
BOOL SystemParametersInfo(UINT action, UINT param, void* value, UINT winIni);

class CGdiObject
{
public:
    CGdiObject() = default;
    virtual ~CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
};

class CFont : public CGdiObject
{
public:
    // A negative height asks for that character height, a positive one for that cell height
    // (ascent plus descent), 0 for a default size; heights are device units. The face is
    // matched through fontconfig. False when the font exists already.
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, LPCSTR faceName);
    BOOL CreateFontIndirect(const LOGFONT* font);
    BOOL DeleteObject();
    // Non-null once the font is created.
    const void* GetSafeHandle() const { return m_font.get(); }
    // The request as the font was created; false when there is none.
    BOOL GetLogFont(LOGFONT* font) const;

private:
    friend QFont QtFont(const CFont* font);
    struct Request;
    std::shared_ptr<const Request> m_font;
};

class CBrush : public CGdiObject
{
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour);
    BOOL DeleteObject();
    const void* GetSafeHandle() const { return m_created ? this : nullptr; }
    COLORREF GetColour() const { return m_colour; }

private:
    COLORREF m_colour = 0;
    bool m_created = false;
};

constexpr int PS_SOLID = 0;

class CPen : public CGdiObject
{
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour);
    BOOL DeleteObject();
    const void* GetSafeHandle() const { return m_created ? this : nullptr; }
    int GetWidth() const { return m_width; }
    COLORREF GetColour() const { return m_colour; }

private:
    int m_width = 1;
    COLORREF m_colour = 0;
    bool m_created = false;
};

class CMemoryDevice;

// A bitmap is a QImage (32-bit RGB); a memory DC draws into the bitmap selected into it.
class CBitmap : public CGdiObject
{
public:
    CBitmap();
    ~CBitmap() override;
    // Black, of the given size; false for an empty or negative size.
    BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
    // Deleting a bitmap that is selected into a memory DC takes it out of that DC first.
    BOOL DeleteObject();
    const void* GetSafeHandle() const;
    // The pixels, for the platform and tests (a null image before the bitmap is created).
    const QImage& GetImage() const;

private:
    friend class CMemoryDevice;
    std::unique_ptr<QImage> m_image;
    CMemoryDevice* m_selectedInto = nullptr;
};

// What an HDC names: one paint device with its painter and the objects selected into it
// (GdiDevice.h).
class CDeviceContext;
using HDC = CDeviceContext*;
BOOL DeleteDC(HDC dc);

// Text alignment of TextOut: the reference point is the top edge of the text and its left
// edge, centre or right edge.
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr DWORD SRCCOPY = 0x00CC0020;

class CDC
{
public:
    CDC() = default;
    // Deletes the attached context, as an owner does; Detach first to keep it.
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Printer contexts (Printing.h).
    BOOL CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* deviceMode);
    // A memory DC; draws nothing until a bitmap is selected into it.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL Attach(HDC dc);
    HDC Detach();
    BOOL DeleteDC();
    HDC GetSafeHdc() const { return m_hDC; }

    // Printing (Printing.h): the document (print job) and its pages.
    int StartDoc(const struct DOCINFO* info);
    int StartDoc(LPCSTR documentName);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    int GetDeviceCaps(int index) const;

    // Each returns the object selected before (null at first, or when nothing was selected).
    CFont* SelectObject(CFont* font);
    CBrush* SelectObject(CBrush* brush);
    CPen* SelectObject(CPen* pen);
    CBitmap* SelectObject(CBitmap* bitmap);

    UINT SetTextAlign(UINT flags);
    COLORREF SetTextColor(COLORREF colour);
    int SetBkMode(int mode);
    // Width and cell height of the Windows-1252 text in the selected font.
    CSize GetTextExtent(const std::string& text) const;
    BOOL TextOut(int x, int y, const std::string& text);

    BOOL FillRect(const RECT* rect, CBrush* brush);
    void FillSolidRect(const RECT* rect, COLORREF colour);
    // Outlined with the selected pen, filled with the selected brush (unfilled without one).
    BOOL Ellipse(int left, int top, int right, int bottom);
    // The closed shape through the points, outlined and filled as Ellipse is.
    BOOL Polygon(const POINT* points, int count);
    // Copies width x height pixels at (xSource, ySource) of the source's bitmap to (x, y).
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop);
    // Draws the whole image stretched onto the rectangle; the number of scan lines drawn,
    // 0 on failure.
    int StretchDIBits(int x, int y, int width, int height, const CImage& image);

    HDC m_hDC = nullptr;
    BOOL m_bPrinting = FALSE;
};
