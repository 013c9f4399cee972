// The whole application started and closed in the test's process: the Network and Language views,
// built though never shown, change nothing on the machine's network and activate the US keyboard
// layout once.
#include "app/LanguageView.h"
#include "app/NetworkView.h"
#include "platform/KeyboardLayout.h"
#include "tests/tools/AppFixture.h"
#include "tests/tools/RecordingIpHelper.h"
#include "ui/ViewFunctor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class NetworkLanguageStartupTest : public InProcessAppTest
{
protected:
    void StoreSettings() override { activationsBefore = GetKeyboardLayoutActivations().size(); }

    // Made before the application starts, gone after the test closed it.
    RecordingIpHelper ipHelper;
    std::size_t activationsBefore = 0;
};

TEST_F(NetworkLanguageStartupTest, StartUpAndShutdownChangeNoAddressAndActivateTheUsLayoutOnce)
{
    ASSERT_NE(app.m_pMainWnd, nullptr);
    // Both are built, and their functors lead to Setup.
    EXPECT_EQ(NetworkViewFunctor.GetTarget(), SetupViewFunctor.GetTarget());
    EXPECT_EQ(LanguageViewFunctor.GetTarget(), SetupViewFunctor.GetTarget());

    app.m_pMainWnd->SendMessage(WM_CLOSE);
    ASSERT_EQ(app.m_pMainWnd, nullptr);

    EXPECT_TRUE(ipHelper.Changes().empty());
    EXPECT_FALSE(ipHelper.added);
    EXPECT_FALSE(ipHelper.gatewaySet);
    // The view never showed, so the adapter was never even read.
    for (const std::string& call : ipHelper.calls)
        EXPECT_TRUE(call == "RemAdaptorIp" || call == "RemDefGate") << call;
    const std::vector<std::string> all = GetKeyboardLayoutActivations();
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(activationsBefore), all.end()),
              std::vector<std::string>{"00000409"});
}
} // namespace
