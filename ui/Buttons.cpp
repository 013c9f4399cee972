/*
 * Draws the program's buttons and keeps their look in step with their state. Tool buttons choose
 * one of three framed gradient painters, picture buttons swap the loaded picture, and user buttons
 * take fonts, text colours, pictures or gradients from tables indexed by button type, state and a
 * screen row read once per process. Each override of a mouse or enable handler calls the base
 * first and then repaints or swaps the picture, so painting sees the updated pressed and disabled
 * flags. Painters live in process-wide statics or in a locked cache shared by every button.
 */
#include "ui/Buttons.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/StringHelpers.h"
#include "ui/InstrumentFont.h"

#include <algorithm>
#include <cmath>

// Read when a user button is created, to decide whether it gets pictures, and again at every
// paint, to choose gradient or picture.
std::atomic<bool> UserButtonGradientMode{false};

// TME_LEAVE asks for a single WM_MOUSELEAVE; once it arrives the tracking ends, so each new hover
// needs a new request.
void RequestMouseLeave(HWND window)
{
    // One description for the process, filled in for each request.
    static TRACKMOUSEEVENT request;
    request.cbSize = sizeof(TRACKMOUSEEVENT);
    request.dwFlags = TME_LEAVE;
    request.hwndTrack = window;
    request.dwHoverTime = HOVER_DEFAULT;
    TrackMouseEvent(&request);
}

CFont* GetToolFont()
{
    // Made once and never deleted, so every caller gets the same font for the rest of the process.
    static CFont* font = []
    {
        auto* made = new CFont;
        made->CreateFont(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FF_SWISS | DEFAULT_PITCH, "Verdana");
        return made;
    }();
    return font;
}

BOOL CInstrumentToolBtnBase::Create(const std::string& /*text*/, CWnd* /*parent*/, UINT /*id*/,
                                    const RECT& /*rect*/, CFont* /*font*/, const COLORREF& /*background*/,
                                    const COLORREF& /*textColour*/, int /*alignment*/,
                                    CBackGroundPainter* /*painter*/)
{
    // This overload never creates a window; a tool button is made through the overload with a
    // normal and a disabled text colour.
    return FALSE;
}

BOOL CInstrumentToolBtnBase::Create(const std::string& caption, CWnd* parentWindow, UINT id,
                                    const RECT& fieldRect, CFont* captionFont, const COLORREF& normalText,
                                    const COLORREF& disabledText)
{
    // Both colours are kept for PaintBackground; the field starts with the normal one.
    normalTextColour = normalText;
    disabledTextColour = disabledText;
    return CTextField::Create(caption, parentWindow, id, fieldRect, captionFont, normalText, normalText, 0,
                              nullptr);
}

void CInstrumentToolBtnBase::PaintBackground(CDC* dc)
{
    // Disabled wins over pressed; a missing painter leaves the background unpainted.
    CColorRectBase* painter = disabled ? disabledPainter : pressed ? pressedPainter : normalPainter;
    if (painter)
        painter->Paint(clientRect, dc);
    textColour = disabled ? disabledTextColour : normalTextColour;
}

void CInstrumentToolBtnBase::SetColours(const COLORREF& background, const COLORREF& text)
{
    CCustomBtn::SetColours(background, text);
    // Kept in step, or the next paint would put the older normal colour back.
    normalTextColour = text;
}

// The base call changes the state first; the repaint after it then shows the new look.
bool CInstrumentToolBtnBase::Enable(bool enable)
{
    const bool changed = CCustomBtn::Enable(enable);
    Invalidate();
    return changed;
}

void CInstrumentToolBtnBase::OnLButtonDown(bool trackLeave)
{
    CCustomBtn::OnLButtonDown(trackLeave);
    Invalidate();
}

void CInstrumentToolBtnBase::OnLButtonUp()
{
    CCustomBtn::OnLButtonUp();
    Invalidate();
}

void CInstrumentToolBtnBase::OnCaptureChanged()
{
    CCustomBtn::OnCaptureChanged();
    Invalidate();
}

void CInstrumentToolBtnBase::OnMouseLeave()
{
    CCustomBtn::OnMouseLeave();
    Invalidate();
}

void CInstrumentToolBtnBase::OnLButtonDblClk()
{
    CCustomBtn::OnLButtonDblClk();
    Invalidate();
}

namespace
{
// A black frame two pixels wide around a vertical ramp, one per state, for the whole process.
struct CToolPainters
{
    // gradients is declared before frames, so each gradient exists before its frame takes its
    // address; the frames point into this same object.
    CToolPainters(COLORREF normalTop, COLORREF normalBottom, COLORREF pressedTop, COLORREF pressedBottom,
                  COLORREF disabledTop, COLORREF disabledBottom)
        : gradients{CColorRectGradient(0, normalTop, normalBottom),
                    CColorRectGradient(0, pressedTop, pressedBottom),
                    CColorRectGradient(0, disabledTop, disabledBottom)},
          frames{CColorRectBoundary(RGB(0, 0, 0), &gradients[0], 2),
                 CColorRectBoundary(RGB(0, 0, 0), &gradients[1], 2),
                 CColorRectBoundary(RGB(0, 0, 0), &gradients[2], 2)}
    {
    }
    CColorRectGradient gradients[3];
    CColorRectBoundary frames[3];
};

CToolPainters& ToolButtonPainters()
{
    // Normal, pressed and disabled ramps, top colour first, shared by every tool button.
    static CToolPainters painters(RGB(128, 0, 0), RGB(186, 65, 29), RGB(50, 127, 0), RGB(20, 200, 50),
                                  RGB(128, 128, 128), RGB(192, 192, 192));
    return painters;
}

CToolPainters& ToolBarButtonPainters()
{
    // Same layout for the tool bar buttons; their disabled ramp is the tool buttons' pressed one.
    static CToolPainters painters(RGB(49, 106, 197), RGB(168, 208, 255), RGB(128, 0, 0), RGB(186, 65, 29),
                                  RGB(50, 127, 0), RGB(20, 200, 50));
    return painters;
}
} // namespace

CInstrumentToolBtn::CInstrumentToolBtn()
    : CInstrumentToolBtnBase(&ToolButtonPainters().frames[0], &ToolButtonPainters().frames[1],
                             &ToolButtonPainters().frames[2])
{
}

CInstrumentToolBarBtn::CInstrumentToolBarBtn()
    : CInstrumentToolBtnBase(&ToolBarButtonPainters().frames[0], &ToolBarButtonPainters().frames[1],
                             &ToolBarButtonPainters().frames[2])
{
}

CSize CImageFieldBase::GetImageSize() const
{
    if (image == nullptr)
        return CSize();
    return image->GetImageSize();
}

bool CImageFieldBase::DrawImage(CDC* dc, const RECT& target) const
{
    // False tells callers nothing was drawn, so they can paint a fallback.
    if (image == nullptr || dc == nullptr || dc->GetSafeHdc() == nullptr)
        return false;
    return image->Draw(dc->GetSafeHdc(), target);
}

// Pictures only shrink, keeping their ratio: a 200x100 picture in a 100x80 field with scaleToFit
// becomes w 100, h 50, top (80-50)/2 = 15; with one text line the picture rises by h/5 = 10 to 5,
// and the text is shifted by 5 + 50 - 4*firstLineCentre/5.
void CImageFieldBase::DrawContent(CSize& extent, CDC* dc, int dx, int dy)
{
    const int count = GetLineCount();
    const CSize picture = GetImageSize();
    const int W = RectWidth(clientRect);
    const int H = RectHeight(clientRect);
    int w = picture.cx;
    int h = picture.cy;
    if (scaleToFit && picture.cx > 0 && picture.cy > 0)
    {
        const double ratio = double(picture.cx) / double(picture.cy);
        if (picture.cx > W)
        {
            w = W;
            h = int(std::trunc(W / ratio));
        }
        if (h > H)
        {
            h = H;
            w = int(std::trunc(ratio * H));
        }
    }
    const int top = std::max(0, (H - h) / 2);
    const int imageTop = top - (h / 5) * count;
    const int free = std::max(0, W - w);
    int left = free / 2;
    // Alignment 1 keeps a margin of half the smaller of free width and top from the left, 2 the
    // same from the right, anything else centres: a 100x50 picture in a 200x80 field has free 100
    // and top 15, giving left 7, 93 or 50.
    if (alignment == 1)
        left = std::min(free, top) / 2;
    else if (alignment == 2)
        left = free - std::min(free, top) / 2;
    DrawImage(dc, RECT{left, imageTop, left + w, imageTop + h});
    if (count == 0)
    {
        extent = CSize{w, h};
        return;
    }
    const int shift = h == 0 ? 0 : imageTop + h - 4 * firstLineCentre / 5;
    CTextField::DrawContent(extent, dc, dx, dy + shift);
}

bool CImageFieldPictureBtn::SetImage(int id)
{
    // An unchanged id skips the load; a failed load keeps the previous picture and its id.
    if (id == currentImageId)
        return true;
    if (!LoadById(id, imageType))
        return false;
    currentImageId = id;
    return true;
}

void CImageFieldPictureBtn::ReapplyText()
{
    if (GetLineCount() > 0)
        SetText(GetText(), true);
}

void CImageFieldPictureBtn::GetImageSize(CSize& size)
{
    size = CImageFieldBase::GetImageSize();
}

BOOL CImageFieldPictureBtn::CreateWithImage(CWnd* parentWindow, CBackGroundPainter* painter, UINT id,
                                            const RECT& fieldRect, int imageId)
{
    return CreateWithImages(parentWindow, painter, id, fieldRect, imageId, imageId, imageId);
}

bool CImageFieldPictureBtn::Enable(bool enable)
{
    const bool changed = CImageFieldResourceBtn::Enable(enable);
    UpdateImage();
    return changed;
}

void CImageFieldPictureBtn::OnLButtonDown(bool trackLeave)
{
    CImageFieldResourceBtn::OnLButtonDown(trackLeave);
    UpdateImage();
}

void CImageFieldPictureBtn::OnLButtonUp()
{
    CImageFieldResourceBtn::OnLButtonUp();
    UpdateImage();
}

void CImageFieldPictureBtn::OnCaptureChanged()
{
    CImageFieldResourceBtn::OnCaptureChanged();
    UpdateImage();
}

void CImageFieldPictureBtn::OnMouseLeave()
{
    CImageFieldResourceBtn::OnMouseLeave();
    UpdateImage();
}

void CImageFieldPictureBtn::OnLButtonDblClk()
{
    CImageFieldResourceBtn::OnLButtonDblClk();
    UpdateImage();
}

void CImageFieldPictureBtn::SetImages(int normal, int pressedImage, int disabledImage)
{
    normalImageId = normal;
    pressedImageId = pressedImage;
    disabledImageId = disabledImage;
    UpdateImage();
}

BOOL CImageFieldPictureBtn::CreateWithImages(CWnd* parentWindow, CBackGroundPainter* painter, UINT id,
                                             const RECT& fieldRect, int normal, int pressedImage,
                                             int disabledImage)
{
    // Made with no text and no font; the state's picture is loaded afterwards, and a failed load
    // does not change the returned result.
    const BOOL created =
        CTextField::Create(std::string(), parentWindow, id, fieldRect, nullptr, 0, 0, 0, painter);
    Invalidate();
    SetImages(normal, pressedImage, disabledImage);
    return created;
}

void CImageFieldPictureBtn::UpdateImage()
{
    // Disabled wins over pressed; a negative id loads nothing and the previous picture stays.
    const int id = disabled ? disabledImageId : pressed ? pressedImageId : normalImageId;
    if (id >= 0 && !SetImage(id))
        ReportWindowCreateError(id);
    Invalidate();
}

namespace
{
struct CGradientColours
{
    COLORREF top;
    COLORREF bottom;
};
constexpr COLORREF Grey128 = RGB(128, 128, 128);
constexpr COLORREF Green[2] = {RGB(50, 127, 0), RGB(20, 200, 50)};
constexpr COLORREF Red[2] = {RGB(186, 65, 29), RGB(255, 45, 0)};

// By button type and state (normal, pressed, disabled), top colour first.
constexpr CGradientColours Gradients[CInstrumentUserButtonBase::TypeCount][3] = {
    {{RGB(168, 208, 255), RGB(49, 106, 197)}, {Green[0], Green[1]}, {Grey128, Grey128}},
    {{RGB(214, 237, 255), RGB(168, 208, 255)}, {RGB(168, 208, 255), RGB(49, 106, 197)}, {Grey128, Grey128}},
    {{RGB(120, 238, 208), RGB(165, 255, 229)}, {Green[0], Green[1]}, {Grey128, Grey128}},
    {{Red[0], Red[1]}, {Green[0], Green[1]}, {Grey128, Grey128}},
    {{RGB(255, 255, 255), RGB(247, 247, 247)}, {RGB(247, 247, 247), RGB(192, 192, 192)}, {Grey128, Grey128}},
    {{Red[0], Red[1]}, {Green[0], Green[1]}, {Grey128, Grey128}},
};

constexpr COLORREF Black = RGB(0, 0, 0);
constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF LightGrey = RGB(192, 192, 192);
// By screen type (0 and 1), button type and state.
constexpr COLORREF TextColours[2][CInstrumentUserButtonBase::TypeCount][3] = {
    {{Black, Black, Black},
     {Black, Black, LightGrey},
     {Black, Black, Black},
     {White, White, White},
     {Black, White, LightGrey},
     {White, White, White}},
    {{Black, Black, Black},
     {White, White, LightGrey},
     {White, White, White},
     {White, White, White},
     {White, White, LightGrey},
     {White, White, White}},
};

// Pictures by screen type, button type and state, used only without gradients.
constexpr int PictureIds[2][CInstrumentUserButtonBase::TypeCount][3] = {
    {{160, 159, 160}, {160, 159, 159}, {162, 152, 160}, {152, 159, 159}, {150, 151, 150}, {152, 159, 159}},
    {{146, 149, 146}, {148, 149, 149}, {149, 152, 148}, {152, 149, 149}, {150, 151, 150}, {152, 149, 149}},
};

bool IsButtonType(int buttonType)
{
    return buttonType >= 0 && buttonType < CInstrumentUserButtonBase::TypeCount;
}

// The tables have rows for screen types 0 and 1 only; read once per process.
int ScreenRow()
{
    // Type 1 gives row 1, every other value row 0; kept in a static, so a later change of the
    // variable is not seen.
    static const int row = InstrumentTypeVariable.Get() == 1 ? 1 : 0;
    return row;
}
} // namespace

COLORREF UserButtonTextColour(int buttonType, int state)
{
    // An unknown type or state reads black instead of outside the table.
    if (!IsButtonType(buttonType) || state < 0 || state > 2)
        return Black;
    return TextColours[ScreenRow()][buttonType][state];
}

CFont* UserButtonFont(int buttonType)
{
    // Filled once per process.
    static CFont* const fonts[3] = {CButtonFont::Instance().GetFont(), CValueFont::Instance().GetFont(),
                                    CSmallButtonFont::Instance().GetFont()};
    // Type 2 uses the value font, type 5 the small button font, and every other value, invalid
    // ones included, the button font.
    switch (buttonType)
    {
    case 2:
        return fonts[1];
    case 5:
        return fonts[2];
    default:
        return fonts[0];
    }
}

CInstrumentUserButtonBase::CInstrumentUserButtonBase(int type) : buttonType(type)
{
    // Pictures shrink to the button's size, keeping their ratio.
    scaleToFit = true;
}

BOOL CInstrumentUserButtonBase::Create(const std::string& caption, CWnd* parentWindow, UINT id,
                                       const RECT& fieldRect)
{
    // An unknown type is reported with the control id and refused before any window is made.
    if (!IsButtonType(buttonType))
    {
        ReportWindowCreateError(int(id));
        return FALSE;
    }
    // In gradient mode all three ids stay -1, so UpdateImage loads none.
    int ids[3] = {-1, -1, -1};
    if (!UserButtonGradientMode)
        std::copy(std::begin(PictureIds[ScreenRow()][buttonType]),
                  std::end(PictureIds[ScreenRow()][buttonType]), ids);
    const BOOL created = CreateWithImages(parentWindow, nullptr, id, fieldRect, ids[0], ids[1], ids[2]);
    // Font, colours and caption are set even when creation failed; the result only reports it.
    SetFont(UserButtonFont(buttonType));
    textColour = UserButtonTextColour(buttonType, 0);
    backgroundColour = FieldBackColour;
    SetText(caption, false);
    return created;
}

BOOL CInstrumentUserButtonBase::CreateWithImage(CWnd* /*parent*/, CBackGroundPainter* /*painter*/,
                                                UINT /*id*/, const RECT& /*rect*/, int /*imageId*/)
{
    // This overload never creates a window; user buttons are made through Create.
    return FALSE;
}

// Skips the image field's layout, which would place the picture and shift the text below it.
void CInstrumentUserButtonBase::DrawContent(CSize& extent, CDC* dc, int dx, int dy)
{
    // The picture, when there is one, is the background; the caption is drawn plainly.
    CTextField::DrawContent(extent, dc, dx, dy);
}

void CInstrumentUserButtonBase::PaintBackground(CDC* dc)
{
    // Pressed wins over disabled.
    const int state = pressed ? 1 : disabled ? 2 : 0;
    // Unlike tool and picture buttons, where disabled wins; without a painter, or when no picture
    // is drawn, the background colour fills the rect.
    if (UserButtonGradientMode)
    {
        if (CColorRectBase* painter =
                CInstrumentUserBtnColorGradientManager::Instance().GetPainter(buttonType, state))
            painter->Paint(clientRect, dc);
        else
            dc->FillSolidRect(&clientRect, backgroundColour);
    }
    else if (!DrawImage(dc, clientRect))
        dc->FillSolidRect(&clientRect, backgroundColour);
    // The pointer is the caller's and is read at every paint, so the colour it points at must stay
    // alive while the button paints; null gives the table colour.
    textColour = customTextColour[state] ? *customTextColour[state] : UserButtonTextColour(buttonType, state);
}

void CInstrumentUserButtonBase::SetCustomTextColour(int state, const COLORREF* colour)
{
    // Other states are ignored; passing null returns the state to the table colour.
    if (state >= 0 && state < 3)
        customTextColour[state] = colour;
}

CInstrumentUserBtnColorGradientManager& CInstrumentUserBtnColorGradientManager::Instance()
{
    static CInstrumentUserBtnColorGradientManager manager;
    return manager;
}

CColorRectBase* CInstrumentUserBtnColorGradientManager::GetPainter(int buttonType, int state)
{
    if (!IsButtonType(buttonType) || state < 0 || state > 2)
        return nullptr;
    // The lock covers both the lookup and the insertion, so two threads cannot make the same
    // painter twice.
    Critical lock(&m_mutex);
    // Frames sit under buttonType*256 + state and their gradients 1536 higher: type 3, state 1
    // gives 769 and 2305; for types 0 to 5 the frame keys stay below 1536, so the two never meet.
    const int key = buttonType * 256 + state;
    if (auto it = m_painters.find(key); it != m_painters.end())
        return it->second.get();
    // Disabled is flat grey for every type, and types 3 and 5 share their colours.
    const CGradientColours& colours = Gradients[buttonType][state];
    auto gradient = std::make_unique<CColorRectGradient>(0, colours.top, colours.bottom);
    auto frame = std::make_unique<CColorRectBoundary>(RGB(0, 0, 0), gradient.get(), 2);
    CColorRectBase* result = frame.get();
    // The gradient is kept in the map too, since the frame holds its address; painters are never
    // removed, so the returned pointer stays valid while the manager lives.
    m_painters[key + 1536] = std::move(gradient);
    m_painters[key] = std::move(frame);
    return result;
}
