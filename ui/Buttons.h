#pragma once
// Buttons are text fields that react to the mouse or touch screen. Every button follows one click
// protocol: a press and a release inside the button, or a double click, post WM_COMMAND with the
// button's control id to its parent window. Text buttons look like text fields; tool buttons
// paint a framed gradient per state; user buttons (footer rows, item columns, keyboard keys)
// paint either a picture per state or, as always in this program, a framed gradient chosen by
// button type and state.
//
// The disabled and pressed states may change on any thread (a command thread disables its
// button while it works); repaints then go through the thread-safe Invalidate.
#include "foundation/ImageCache.h"
#include "ui/ColorPainters.h"
#include "ui/Fields.h"

#include <atomic>
#include <map>
#include <memory>

// Asks for one WM_MOUSELEAVE for the window (user-interface thread).
void RequestMouseLeave(HWND window);

template <class B> class CFieldBtnBase : public B
{
public:
    // True when the state changed.
    virtual bool Enable(bool enable) { return disabled.exchange(!enable) != !enable; }
    // A click made by code; nothing when the button is disabled.
    virtual void PressAndRelease()
    {
        OnLButtonDown(false);
        OnLButtonUp();
    }
    virtual void Click()
    {
        CWnd* target = this->parent;
        if (target && IsWindow(target->m_hWnd))
            ::PostMessage(target->m_hWnd, WM_COMMAND, WPARAM(this->controlId), 0);
    }

    void OnLButtonDown(bool trackLeave) override
    {
        if (disabled)
            return;
        pressed = true;
        if (trackLeave)
            RequestMouseLeave(this->m_hWnd);
    }
    void OnLButtonUp() override
    {
        if (pressed.exchange(false) && !disabled)
            Click();
    }
    void OnCaptureChanged() override { pressed = false; }
    void OnMouseLeave() override { pressed = false; }
    void OnLButtonDblClk() override
    {
        if (!disabled)
            Click();
    }

    bool IsDisabled() const { return disabled; }
    bool IsPressed() const { return pressed; }

protected:
    std::atomic<bool> disabled{false};
    std::atomic<bool> pressed{false};
};

// The font of the tool buttons: Verdana, 20 pixels, made on first use.
CFont* GetToolFont();

class CCustomBtn : public CFieldBtnBase<CTextField>
{
};

// A text button that paints the framed gradient of its state.
class CInstrumentToolBtnBase : public CCustomBtn
{
public:
    using CCustomBtn::Create;
    // Tool buttons are created only with their two text colours (below).
    BOOL Create(const std::string& text, CWnd* parent, UINT id, const RECT& rect, CFont* font,
                const COLORREF& backgroundColour, const COLORREF& textColour, int alignment,
                CBackGroundPainter* backgroundPainter) override;
    virtual BOOL Create(const std::string& text, CWnd* parent, UINT id, const RECT& rect, CFont* font,
                        const COLORREF& normalText, const COLORREF& disabledText);

    void PaintBackground(CDC* dc) override;
    void SetColours(const COLORREF& background, const COLORREF& text) override;
    bool Enable(bool enable) override;
    void OnLButtonDown(bool trackLeave) override;
    void OnLButtonUp() override;
    void OnCaptureChanged() override;
    void OnMouseLeave() override;
    void OnLButtonDblClk() override;

protected:
    CInstrumentToolBtnBase(CColorRectBase* normal, CColorRectBase* pressedState,
                           CColorRectBase* disabledState)
        : normalPainter(normal), pressedPainter(pressedState), disabledPainter(disabledState)
    {
    }

    CColorRectBase* normalPainter;
    CColorRectBase* pressedPainter;
    CColorRectBase* disabledPainter;
    COLORREF normalTextColour = 0;
    COLORREF disabledTextColour = 0;
};

class CInstrumentToolBtn : public CInstrumentToolBtnBase
{
public:
    CInstrumentToolBtn();
};

class CInstrumentToolBarBtn : public CInstrumentToolBtnBase
{
public:
    CInstrumentToolBarBtn();
};

// A text field that can show an image of the shared image cache.
class CImageFieldBase : public CTextField
{
public:
    virtual bool LoadById(int id, int type) = 0;
    virtual bool LoadByName(const std::string& name, int type) = 0;
    // 0 by 0 without image.
    CSize GetImageSize() const;
    // The image stretched into the rectangle; false without image.
    bool DrawImage(CDC* dc, const RECT& target) const;
    // The picture, scaled to fit when asked, with the caption below it.
    void DrawContent(CSize& extent, CDC* dc, int dx, int dy) override;

protected:
    CImageImplementationBase* image = nullptr;
    bool scaleToFit = false;
};

// Loads through the process-wide image cache.
template <class B> class CImageFieldResource : public B
{
public:
    bool LoadById(int id, int type) override
    {
        CImageResourceManager* cache = CSingleton<CImageResourceManager>::Instance();
        this->image = cache ? cache->GetImageById(UINT(id), type) : nullptr;
        return this->image != nullptr;
    }
    bool LoadByName(const std::string& name, int type) override
    {
        CImageResourceManager* cache = CSingleton<CImageResourceManager>::Instance();
        this->image = cache ? cache->GetImageByName(name, type) : nullptr;
        return this->image != nullptr;
    }
};

template <class B> class CImageFieldResourceBtn : public CFieldBtnBase<CImageFieldResource<B>>
{
public:
    virtual bool SetImage(int id) = 0;
    virtual void ReapplyText() = 0;
    virtual void GetImageSize(CSize& size) = 0;
    virtual void SetRectAndText(const RECT& rect)
    {
        this->SetRect(rect);
        ReapplyText();
    }
    virtual void CentreInRect(const RECT& rect)
    {
        CSize size;
        GetImageSize(size);
        RECT centred;
        centred.left = rect.left + (RectWidth(rect) - size.cx) / 2;
        centred.top = rect.top + (RectHeight(rect) - size.cy) / 2;
        centred.right = centred.left + size.cx;
        centred.bottom = centred.top + size.cy;
        SetRectAndText(centred);
    }
    virtual BOOL CreateWithImage(CWnd* parent, CBackGroundPainter* painter, UINT id, const RECT& rect,
                                 int imageId) = 0;
};

class CImageFieldPictureBtn : public CImageFieldResourceBtn<CImageFieldBase>
{
public:
    bool SetImage(int id) override;
    void ReapplyText() override;
    void GetImageSize(CSize& size) override;
    BOOL CreateWithImage(CWnd* parent, CBackGroundPainter* painter, UINT id, const RECT& rect,
                         int imageId) override;
    bool Enable(bool enable) override;
    void OnLButtonDown(bool trackLeave) override;
    void OnLButtonUp() override;
    void OnCaptureChanged() override;
    void OnMouseLeave() override;
    void OnLButtonDblClk() override;
    virtual void SetImages(int normal, int pressedImage, int disabledImage);
    virtual BOOL CreateWithImages(CWnd* parent, CBackGroundPainter* painter, UINT id, const RECT& rect,
                                  int normal, int pressedImage, int disabledImage);

    int GetCurrentImageId() const { return currentImageId; }

protected:
    // The picture of the state, then a repaint.
    void UpdateImage();

    int normalImageId = 0;
    int pressedImageId = 0;
    int disabledImageId = 0;
    int currentImageId = -1;
    int imageType = 3;
};

// Buttons of types 0 to 5; other types are refused at creation.
class CInstrumentUserButtonBase : public CImageFieldPictureBtn
{
public:
    static constexpr int TypeCount = 6;

    explicit CInstrumentUserButtonBase(int buttonType);

    // The only way user buttons are created: the caption in the type's font and colours.
    BOOL Create(const std::string& caption, CWnd* parent, UINT id, const RECT& rect);
    BOOL CreateWithImage(CWnd* parent, CBackGroundPainter* painter, UINT id, const RECT& rect,
                         int imageId) override;
    void DrawContent(CSize& extent, CDC* dc, int dx, int dy) override;
    void PaintBackground(CDC* dc) override;

    // Null for the type table's colour; not owned.
    void SetCustomTextColour(int state, const COLORREF* colour);
    int GetButtonType() const { return buttonType; }

protected:
    const COLORREF* customTextColour[3] = {nullptr, nullptr, nullptr};
    const int buttonType;
};

class CFunctionBtn : public CInstrumentUserButtonBase
{
public:
    CFunctionBtn() : CInstrumentUserButtonBase(1) {}
};

class CFunctionKeyb : public CInstrumentUserButtonBase
{
public:
    explicit CFunctionKeyb(int buttonType = 4) : CInstrumentUserButtonBase(buttonType) {}
};

// Buttons paint with gradients rather than pictures; set by the main instrument window.
extern std::atomic<bool> UserButtonGradientMode;

// The painters of the user buttons, one per type and state, shared by every button.
class CInstrumentUserBtnColorGradientManager
{
public:
    static CInstrumentUserBtnColorGradientManager& Instance();
    // Null for a type or state outside the tables.
    CColorRectBase* GetPainter(int buttonType, int state);

private:
    CInstrumentUserBtnColorGradientManager() = default;
    CMutex m_mutex;
    std::map<int, std::unique_ptr<CColorRectBase>> m_painters;
};

// The tables behind user buttons: the text colour and font of a type on the current screen type,
// state 0 normal, 1 pressed, 2 disabled.
COLORREF UserButtonTextColour(int buttonType, int state);
CFont* UserButtonFont(int buttonType);
