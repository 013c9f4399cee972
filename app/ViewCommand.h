#pragma once
// Every application view dispatches the commands its buttons post to member operations of its own
// class, through a table keyed by the button's control id; most views also carry a footer row of
// function buttons laid out in the footer band. A view's footer buttons and their captions are
// declared in the view's own header.
#include "ui/Buttons.h"
#include "ui/LayoutHelpers.h"
#include "ui/ViewInterface.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

template <class T> class CViewCommand
{
public:
    using Handler = bool (T::*)(WPARAM* wParam, LPARAM* lParam);

    CViewCommand(T* target, Handler handler) : target(target), handler(handler) {}
    virtual ~CViewCommand() = default;

    T* target;
    Handler handler;
};

template <class T> class CViewCommandDistributor
{
public:
    CViewCommandDistributor() = default;
    virtual ~CViewCommandDistributor()
    {
        for (auto& [key, command] : commands)
            delete command;
    }
    CViewCommandDistributor(const CViewCommandDistributor&) = delete;
    CViewCommandDistributor& operator=(const CViewCommandDistributor&) = delete;

    // A key registered again replaces the entry; the earlier command is deleted with it.
    void RegisterCommand(int key, T* target, typename CViewCommand<T>::Handler handler)
    {
        auto& slot = commands[key];
        delete slot;
        slot = new CViewCommand<T>(target, handler);
    }

protected:
    std::map<int, CViewCommand<T>*> commands;
};

template <class T>
class CInstrumentViewBase : public CInstrumentViewInterface, public CViewCommandDistributor<T>
{
public:
    CInstrumentViewBase(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                        CLogClient* logClient, const std::string& viewKey)
        : CInstrumentViewInterface(host, opticsModule, logClient, viewKey)
    {
    }

    // The whole wParam is the key: only a click (notification code 0) matches a registered id.
    virtual bool DispatchCommand(WPARAM wParam, LPARAM lParam)
    {
        const auto it = this->commands.find(int(wParam));
        if (it == this->commands.end())
            return false;
        CViewCommand<T>* command = it->second;
        if (command == nullptr || command->target == nullptr || command->handler == nullptr)
            return false;
        WPARAM w = wParam;
        LPARAM l = lParam;
        return (command->target->*(command->handler))(&w, &l);
    }

    // Binds a button's command to a member operation of the view.
    void RegisterCommand(UINT controlId, typename CViewCommand<T>::Handler handler)
    {
        CViewCommandDistributor<T>::RegisterCommand(int(controlId), static_cast<T*>(this), handler);
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (DispatchCommand(wParam, lParam))
            return TRUE;
        return CInstrumentViewInterface::OnCommand(wParam, lParam);
    }
};

// A row or column of N controls indexed by E.
template <class E, int N> class CUIButtonListBase
{
public:
    virtual ~CUIButtonListBase() = default;
    virtual void Create(CInstrumentViewInterface* view, void* unused, const int* captionIds) = 0;
    virtual void LayoutWide(const RECT& rect) = 0;
    virtual void LayoutTight(const RECT& rect) = 0;
    virtual void ShowAll(int command) = 0;
};

template <class E, int N> class CUISingleButtonBase : public CUIButtonListBase<E, N>
{
public:
    // The N buttons take N consecutive control ids, in index order, with captions from the view's
    // language that follow its changes; a caption id of 0 leaves the button without caption.
    void Create(CInstrumentViewInterface* view, void* /*unused*/, const int* captionIds) override
    {
        for (int i = 0; i < N; ++i)
        {
            CFunctionBtn& button = buttons[i];
            button.Create(std::string(), view, UINT(TakeNextControlId()), RECT());
            if (captionIds && captionIds[i] != 0 && view)
            {
                view->ApplyText(&button, captionIds[i]);
                CInstrumentLanguage::RegisterTextField(
                    CInstrumentLanguage::CTextFieldLanguageId(&button, captionIds[i]));
            }
        }
    }

    void ShowAll(int command) override
    {
        for (CFunctionBtn& button : buttons)
            if (button.m_hWnd)
                button.ShowWindow(command);
    }

    virtual void SetCaption(int index, const std::string& text)
    {
        if (index >= 0 && index < N)
            buttons[index].SetText(text);
    }

    virtual std::string GetCaption(int index)
    {
        return index >= 0 && index < N ? buttons[index].GetText() : std::string();
    }

    CFunctionBtn& GetButton(E index) { return buttons[int(index)]; }
    UINT GetButtonId(E index) const { return buttons[int(index)].GetControlId(); }

protected:
    CFunctionBtn buttons[N];
};

template <class E, int N> class CUIFooterBtn : public CUISingleButtonBase<E, N>
{
public:
    // Every button the size of a button in a row of four, centred in its cell.
    void LayoutWide(const RECT& rect) override { LayoutWideSubset(rect, AllIndexes(), false); }
    // Equal cells side by side over the whole rectangle.
    void LayoutTight(const RECT& rect) override { LayoutTightSubset(rect, AllIndexes(), false); }

    // Only the listed buttons, in list order; all others are hidden.
    virtual void LayoutWideSubset(const RECT& rect, const std::vector<int>& indexes)
    {
        LayoutWideSubset(rect, indexes, true);
    }
    virtual void LayoutTightSubset(const RECT& rect, const std::vector<int>& indexes)
    {
        LayoutTightSubset(rect, indexes, true);
    }

private:
    static std::vector<int> AllIndexes()
    {
        std::vector<int> all;
        for (int i = 0; i < N; ++i)
            all.push_back(i);
        return all;
    }

    void Place(int index, const RECT& cell)
    {
        if (index < 0 || index >= N)
            return;
        CFunctionBtn& button = this->buttons[index];
        if (button.m_hWnd)
            button.ShowWindow(SW_SHOWNORMAL);
        button.SetRectAndText(cell);
    }

    void LayoutWideSubset(const RECT& rect, const std::vector<int>& indexes, bool hideOthers)
    {
        if (hideOthers)
            this->ShowAll(SW_HIDE);
        CUIButtonDefault cells(rect, int(indexes.size()));
        for (const int index : indexes)
        {
            RECT cell;
            cells.Next(cell);
            Place(index, cell);
        }
    }

    void LayoutTightSubset(const RECT& rect, const std::vector<int>& indexes, bool hideOthers)
    {
        if (hideOthers)
            this->ShowAll(SW_HIDE);
        if (indexes.empty())
            return;
        const int step = RectWidth(rect) / int(indexes.size());
        RECT cell{rect.left, rect.top, rect.left + step, rect.bottom};
        for (const int index : indexes)
        {
            Place(index, cell);
            cell.left += step;
            cell.right += step;
        }
    }
};
