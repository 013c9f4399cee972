#pragma once
// The whole application in the test's own process, as it starts: a temporary profile whose port
// is a free one (and whatever else a test stores first), the frame, the views and the result server.
#include "app/ServerApp.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/UiTestFixture.h"

#include <cstdint>

class InProcessAppTest : public UiTestFixture<TempProfileTest>
{
protected:
    void SetUp() override
    {
        UiTestFixture::SetUp();
        if (HasFatalFailure())
            return;
        port = FreeTcpPort();
        ASSERT_NE(port, 0);
        WriteProfileInt("Scribent", "PortNumberIP", port);
        StoreSettings();
        ASSERT_TRUE(app.InitInstance());
    }
    void TearDown() override
    {
        if (app.m_pMainWnd)
            app.m_pMainWnd->DestroyWindow();
        TempProfileTest::TearDown();
    }

    // Settings a test stores before the application starts.
    virtual void StoreSettings() {}

    CServerApp app;
    std::uint16_t port = 0;
};
