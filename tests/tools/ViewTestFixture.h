#pragma once
// The fixture of the view tests: the frame and the views' host as the main window makes them, the
// view under test and the views beside it built as the view manager builds them (the object, then
// its hidden window), stand-ins for the views it opens or returns to, and functors pointed at them
// for the test's time. At the end every functor gets its earlier target back, then the views go:
// the view under test first, the others the last built first.
#include "platform/Gdi.h"
#include "tests/tools/UiTestFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// TView is the class of the view under test; Base the fixture the test needs besides, such as
// TempProfileTest.
template <class TView, class Base = ::testing::Test> class ViewTestFixture : public UiTestFixture<Base>
{
protected:
    // Makes the host over `screen`; a test sets `screen` or `messageFont` in its constructor.
    void SetUp() override
    {
        UiTestFixture<Base>::SetUp();
        if (this->HasFatalFailure())
            return;
        if (messageFont)
        {
            NONCLIENTMETRICS metrics;
            ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
            ASSERT_TRUE(font.CreateFontIndirect(&metrics.lfMessageFont));
            hostFont = &font;
        }
        ASSERT_TRUE(MakeViewHost(parent, host, screen, hostFont));
    }

    void TearDown() override
    {
        ReleaseViews();
        UiTestFixture<Base>::TearDown();
    }

    // The targets back, then the views gone; a test whose own tear-down needs them gone calls it
    // first. Calling it again does nothing.
    void ReleaseViews()
    {
        while (!targets.empty())
            targets.pop_back();
        view.reset();
        while (!releases.empty())
        {
            releases.back()();
            releases.pop_back();
        }
    }

    // The view under test, of TView or a class made from it; the functor, if any, opens it.
    template <class V = TView>
    void BuildView(CLogClient* logClient = nullptr, CViewFunctor* functor = nullptr)
    {
        view = std::make_unique<V>(host.get(), &COpticsModuleDummy::Instance(), logClient);
        view->CreateHiddenWindow();
        if (functor)
            Target(*functor, view.get());
    }

    // A real view beside the one under test, such as the Keyboard view it opens.
    template <class V>
    void BuildBeside(std::unique_ptr<V>& slot, CLogClient* logClient, CViewFunctor* functor)
    {
        slot = std::make_unique<V>(host.get(), &COpticsModuleDummy::Instance(), logClient);
        Keep(slot, functor);
    }

    // A stand-in (CStandInView or a class made from it, made with the host and the arguments) for
    // a view that the view under test opens or returns to through the functor.
    template <class S, class... Args>
    void BuildStandIn(std::unique_ptr<S>& slot, CViewFunctor* functor, Args&&... args)
    {
        slot = std::make_unique<S>(host.get(), std::forward<Args>(args)...);
        Keep(slot, functor);
    }
    // The one stand-in most tests need: `probe`.
    void BuildStandIn(CViewFunctor& functor, const std::string& key = "StandIn")
    {
        BuildStandIn(probe, &functor, key);
    }

    // Points the functor at the target until the test ends.
    void Target(CViewFunctor& functor, CInstrumentViewInterface* target)
    {
        targets.push_back(std::make_unique<ScopedTarget>(functor, target));
    }

    // The host's rectangle, and whether its font is the message font, as the program's frame
    // hands it to every view (otherwise none: each control's own).
    RECT screen{0, 0, 800, 600};
    bool messageFont = false;
    CFont font;
    CFont* hostFont = nullptr;
    CWnd parent;
    std::unique_ptr<CInstrumentBase> host;
    std::unique_ptr<CStandInView> probe;
    std::unique_ptr<TView> view;

private:
    template <class V> void Keep(std::unique_ptr<V>& slot, CViewFunctor* functor)
    {
        slot->CreateHiddenWindow();
        releases.push_back([&slot] { slot.reset(); });
        if (functor)
            Target(*functor, slot.get());
    }

    std::vector<std::unique_ptr<ScopedTarget>> targets;
    std::vector<std::function<void()>> releases;
};
