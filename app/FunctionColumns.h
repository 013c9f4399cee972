#pragma once
// Item columns of the settings views, one row per entry. The two-control column puts a button
// carrying the entry's name beside a field with its value; the three-control column puts a
// caption, a pressable value and a small "<" button side by side. The columns only build and
// place their controls: the owning view binds the commands to their control ids and fills the
// values.
#include "app/ViewCommand.h"
#include "foundation/EnumType.h"
#include "texts/ReTexting.h"
#include "ui/Buttons.h"
#include "ui/Fields.h"
#include "ui/InstrumentFont.h"
#include "ui/LayoutHelpers.h"

#include <algorithm>
#include <optional>
#include <string>

// Colours of a value field: a pressable grey where the entry can be changed, the view's own
// background where it cannot.
inline constexpr COLORREF FunctionColumnEnabledBackColour = RGB(192, 192, 192);
inline constexpr COLORREF FunctionColumnBackColour = RGB(247, 247, 247);

template <class E, int N, class TField, class TButton, int W>
class CUIFunctionColumnType1 : public CUIButtonListBase<E, N>
{
public:
    struct CItemRects
    {
        RECT button;
        RECT value;
    };

    // Each item takes two consecutive control ids, the value field's first.
    void Create(CInstrumentViewInterface* view, void* /*unused*/, const int* captionIds) override
    {
        CBackGroundPainter* painter = GetViewBackGroundPainter(view);
        for (CEnumType<E, N, 0> item; item.IsValid(); item.Increment())
        {
            const int i = int(item.Get());
            const bool enabled = IsItemEnabled(i);
            values[i].Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                             CValueFont::Instance().GetFont(),
                             enabled ? FunctionColumnEnabledBackColour : FunctionColumnBackColour,
                             RGB(0, 0, 0), 0, enabled ? nullptr : painter);
            buttons[i].Create(std::string(), view, UINT(TakeNextControlId()), RECT());
            if (captionIds && captionIds[i] != 0 && view)
            {
                view->ApplyText(&buttons[i], captionIds[i]);
                CInstrumentLanguage::RegisterTextField(
                    CInstrumentLanguage::CTextFieldLanguageId(&buttons[i], captionIds[i]));
            }
            if (values[i].m_hWnd)
                values[i].ShowWindow(IsItemShown(i) ? SW_SHOWNORMAL : SW_HIDE);
            buttons[i].Enable(enabled);
        }
    }
    void LayoutWide(const RECT& rect) override { LayoutWithMargins(rect, 50, 7, 3); }
    void LayoutTight(const RECT& rect) override { LayoutWithBand(rect, 50, 4, 4); }
    void ShowAll(int command) override
    {
        for (int i = 0; i < N; ++i)
        {
            if (values[i].m_hWnd)
                values[i].ShowWindow(command);
            if (buttons[i].m_hWnd)
                buttons[i].ShowWindow(command);
        }
    }

    virtual bool IsItemEnabled(int /*item*/) { return true; }
    virtual bool IsItemShown(int /*item*/) { return true; }
    virtual bool IsItemVisible(int /*item*/) { return true; }
    virtual int CountVisibleItems()
    {
        int count = 0;
        for (int i = 0; i < N; ++i)
            count += IsItemVisible(i) ? 1 : 0;
        return count;
    }
    virtual void SetItemRects(int item, const RECT& button, const RECT& value)
    {
        if (item < 0 || item >= N)
            return;
        buttons[item].SetRectAndText(button);
        values[item].SetRect(value);
    }
    virtual std::optional<CItemRects> GetItemRects(int item)
    {
        if (item < 0 || item >= N)
            return std::nullopt;
        return CItemRects{buttons[item].GetRect(), values[item].GetRect()};
    }
    // At least minRows rows; the button takes percent of a row, the value the rest.
    virtual void Layout(const RECT& rect, int percent, int insetX, int insetY)
    {
        const int rows = std::max(minRows, std::min(CountVisibleItems(), N));
        CUIRectColumnYX cells(rect, rows, insetX, insetY);
        for (int i = 0; i < N; ++i)
        {
            RECT button{};
            RECT value{};
            if (IsItemVisible(i))
            {
                cells.NextRowColumn(button, percent / 100.0, 1.0);
                cells.NextColumn(value, (100 - percent) / 100.0);
            }
            SetItemRects(i, button, value);
        }
    }
    virtual void LayoutWithMargins(const RECT& rect, int percent, int insetX, int insetY)
    {
        RECT inner = rect;
        const int margin = RectHeight(rect) / 100;
        inner.left += 10;
        inner.right -= 10;
        inner.top += margin;
        inner.bottom -= margin;
        Layout(inner, percent, insetX, insetY);
    }
    virtual void LayoutWithBand(const RECT& rect, int percent, int insetX, int insetY)
    {
        RECT inner = rect;
        const int band = RectHeight(rect) / 50;
        inner.top += band;
        inner.bottom -= band;
        Layout(inner, percent, insetX, insetY);
    }

    TField& GetValueField(E item) { return values[int(item)]; }
    TButton& GetItemButton(E item) { return buttons[int(item)]; }

protected:
    // A short column keeps the row height of an eight-row one.
    static constexpr int minRows = 8;
    TField values[N];
    TButton buttons[N];
};

template <class E, int N, int W> class CUIFunctionColumnType2 : public CUIButtonListBase<E, N>
{
public:
    struct CItemRects
    {
        RECT caption;
        RECT value;
        RECT button;
    };

    void Create(CInstrumentViewInterface* view, void* /*unused*/, const int* captionIds) override
    {
        CreateWithFormatter(view, nullptr, captionIds);
    }
    void LayoutWide(const RECT& rect) override { LayoutWithMargins(rect, 48, 45); }
    void LayoutTight(const RECT& rect) override { LayoutWithBand(rect, 40, 50); }
    // A row's "<" shows only where its entry can be changed.
    void ShowAll(int command) override
    {
        for (int i = 0; i < N; ++i)
        {
            if (captions[i].m_hWnd)
                captions[i].ShowWindow(command);
            if (values[i].m_hWnd)
                values[i].ShowWindow(command);
            if (buttons[i].m_hWnd)
                buttons[i].ShowWindow(command != SW_HIDE && IsItemEnabled(i) ? command : SW_HIDE);
        }
    }

    virtual bool IsItemEnabled(int /*row*/) { return true; }
    virtual bool IsItemShown(int /*row*/) { return true; }
    virtual bool IsItemVisible(int /*row*/) { return true; }
    // Without its value the caption takes the value's room.
    virtual void SetItemRects(int row, const RECT& caption, const RECT& value, const RECT& button)
    {
        if (row < 0 || row >= N)
            return;
        RECT captionRect = caption;
        RECT valueRect = value;
        if (!IsItemShown(row))
        {
            captionRect.right = value.right;
            valueRect = RECT{};
        }
        captions[row].SetRect(captionRect);
        values[row].SetRect(valueRect);
        buttons[row].SetRectAndText(button);
    }
    virtual std::optional<CItemRects> GetItemRects(int row)
    {
        if (row < 0 || row >= N)
            return std::nullopt;
        return CItemRects{captions[row].GetRect(), values[row].GetRect(), buttons[row].GetRect()};
    }
    // Rows of equal height, at least minRows of them; the caption takes captionPercent of a row and
    // keeps the row's full height, reaching extension times insetX further right; the value takes
    // valuePercent and the button the rest.
    virtual void Layout(const RECT& rect, int captionPercent, int valuePercent, int insetX, int insetY,
                        int extension)
    {
        const int rows = std::max(N, minRows);
        CUIRectColumnYX cells(rect, rows, insetX, insetY);
        for (CEnumType<E, N, 0> row; row.IsValid(); row.Increment())
        {
            const int i = int(row.Get());
            RECT caption{};
            RECT value{};
            RECT button{};
            if (IsItemVisible(i))
            {
                cells.NextRowColumn(caption, captionPercent / 100.0, 1.0);
                cells.NextColumn(value, valuePercent / 100.0);
                cells.NextColumn(button, (100 - captionPercent - valuePercent) / 100.0);
                caption.top -= insetY;
                caption.bottom += insetY;
                caption.right += insetX * extension;
            }
            SetItemRects(i, caption, value, button);
        }
    }
    virtual void LayoutWithMargins(const RECT& rect, int captionPercent, int valuePercent)
    {
        RECT inner = rect;
        const int margin = RectHeight(rect) / 100;
        inner.left += 10;
        inner.right -= 10;
        inner.top += margin;
        inner.bottom -= margin;
        Layout(inner, captionPercent, valuePercent, 7, 3, 2);
    }
    virtual void LayoutWithBand(const RECT& rect, int captionPercent, int valuePercent)
    {
        RECT inner = rect;
        const int band = RectHeight(rect) / 50;
        inner.top += band;
        inner.bottom -= band;
        Layout(inner, captionPercent, valuePercent, 4, 4, 0);
    }

    // Each row takes three consecutive control ids: caption, value, button.
    void CreateWithFormatter(CInstrumentViewInterface* view, CInstrumentLanguage::CFormatText* formatter,
                             const int* captionIds)
    {
        CBackGroundPainter* painter = GetViewBackGroundPainter(view);
        for (CEnumType<E, N, 0> row; row.IsValid(); row.Increment())
        {
            const int i = int(row.Get());
            const bool enabled = IsItemEnabled(i);
            captions[i].Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                               CTitleFont::Instance().GetFont(), FunctionColumnBackColour, RGB(0, 0, 0), 1,
                               painter);
            values[i].Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                             CValueFont::Instance().GetFont(),
                             enabled ? FunctionColumnEnabledBackColour : FunctionColumnBackColour,
                             RGB(0, 0, 0), 0, enabled ? nullptr : painter);
            buttons[i].Create("<", view, UINT(TakeNextControlId()), RECT());
            if (captionIds && captionIds[i] != 0 && view)
            {
                view->ApplyText(&captions[i], captionIds[i], formatter);
                CInstrumentLanguage::RegisterTextField(
                    CInstrumentLanguage::CTextFieldLanguageId(&captions[i], captionIds[i], formatter));
            }
            if (values[i].m_hWnd)
                values[i].ShowWindow(IsItemShown(i) ? SW_SHOWNORMAL : SW_HIDE);
            if (buttons[i].m_hWnd)
                buttons[i].ShowWindow(enabled ? SW_SHOWNORMAL : SW_HIDE);
        }
    }
    void SetValueText(int row, const std::string& text)
    {
        if (row >= 0 && row < N)
            values[row].SetText(text);
    }

    CTextField& GetCaptionField(int row) { return captions[row]; }
    CFieldBtnBase<CTextField>& GetValueField(int row) { return values[row]; }
    CFunctionBtn& GetFunctionButton(int row) { return buttons[row]; }

protected:
    // A short column keeps the row height of an eight-row one.
    static constexpr int minRows = 8;
    CTextField captions[N];
    CFieldBtnBase<CTextField> values[N];
    CFunctionBtn buttons[N];
};
