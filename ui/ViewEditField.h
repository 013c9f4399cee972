#pragma once
// The edit box control item and the edit box that tells its owner about every key before it
// handles it.
#include "platform/Controls.h"
#include "ui/ViewItems.h"

#include <string>

class CEditNotify : public CEdit
{
public:
    // Each key operation answers true to let the edit box handle the message, false to drop it.
    class CEditCallBack
    {
    public:
        virtual ~CEditCallBack() = default;
        virtual void OnEditDestroyed(CEditNotify* /*edit*/) {}
        virtual bool OnDeadChar(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) { return true; }
        virtual bool OnChar(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) { return true; }
        virtual bool OnKeyDown(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) { return true; }
        virtual bool OnKeyUp(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) { return true; }
        // Screen coordinates, or -1, -1 from the keyboard.
        virtual bool OnContextMenu(CWnd* /*window*/, int /*x*/, int /*y*/) { return true; }
    };

    std::string GetEditText() const { return GetWindowText(); }
    // The caret after the last character, and in view.
    void MoveCaretToEnd();

    // Not owned; null lets every message through.
    CEditCallBack* callback = nullptr;

protected:
    void OnNcDestroy() override;
    void OnDeadChar(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT key, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    void OnContextMenu(CWnd* window, CPoint point) override;
};

class CViewEditField : public CViewItemBase
{
public:
    explicit CViewEditField(DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                            DWORD exStyle = 0)
        : style(style), exStyle(exStyle)
    {
    }

    void Move(const RECT& rect) override;
    void Show(bool show) override;
    void Enable(bool enable) override;
    void Create(CWnd* parent, CInstrumentBase* host) override;
    // Takes the next control id; a failure is reported with it and leaves the item without edit
    // box.
    virtual void CreateInRect(CWnd* parent, CInstrumentBase* host, const RECT& rect);

    DWORD style;
    DWORD exStyle;
    CEditNotify edit;
};
