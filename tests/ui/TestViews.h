#pragma once
// Views the framework tests register: they record what happens to them.
#include "ui/ViewInterface.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// What the test views saw, in order ("build Home", "create Home", "show Home", ...);
// user-interface thread only.
std::vector<std::string>& ViewEvents();
// The first registered view's functor, as the application's History view has one of its own.
extern CViewFunctor HistoryViewFunctor;
// Registered last; opens with an int that reaches it before the switch.
extern CViewFunctorParam<int> NumberViewFunctor;
extern CViewFunctorParamReturn<int> NumberReturnViewFunctor;

class CTestView : public CInstrumentViewInterface
{
public:
    CTestView(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule, CLogClient* logClient,
              const std::string& key);
    ~CTestView() override;
    void Show() override;
    void Hide() override;
    // Places its field at the top left of the content.
    void Layout(const RECT& rect) override;
    void OnTick100ms() override;
    void OnTick1s() override { Record(ticks1s); }
    void OnTick60s() override { Record(ticks60s); }
    void OnTick120s() override { Record(ticks120s); }

    // A child window that OnCreate makes, as the views make their fields.
    CWnd field;
    int ticks100ms = 0;
    // The threads the ticks arrived on.
    std::vector<std::thread::id> tickThreads;
    std::vector<std::uint64_t> ticks1s;
    std::vector<std::uint64_t> ticks60s;
    std::vector<std::uint64_t> ticks120s;
    std::vector<int> params;

protected:
    int OnCreate(CREATESTRUCT* cs) override;

private:
    void Record(std::vector<std::uint64_t>& calls);
};

CTestView* TestViewOf(CViewFunctor& functor);
