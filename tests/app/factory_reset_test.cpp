// The factory reset as the program holds it. Nothing here names the observers: they must be in
// the program without any reference from the tests.
#include "foundation/FactoryReset.h"
#include "foundation/Log.h"
#include "foundation/SettingsItems.h"
#include "tests/tools/DateFormatGuard.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace
{
const std::string UserKey = "ProgramReset.User";

class ProgramFactoryReset : public TempDrivesTest
{
protected:
    std::string ReadFile(const std::string& rest) const
    {
        std::ifstream in(OnDrive(rest), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    DateFormatGuard guard;
    RecordingLogSink sink;
    CLogClient client{"ResetStarter"};
    CInstrumentSettingsItemString user{SETTINGS_ORIGIN_USER, &UserKey, "user default"};
};
} // namespace

TEST_F(ProgramFactoryReset, HoldsTheSettingsObserverThenTheResultDataObserver)
{
    const auto observers = CSingleton<CInstrumentVirginizeInformer>::Instance()->GetMembers();
    ASSERT_EQ(observers.size(), 2u);
    user.Set("changed");
    WriteFile("data/1.txt", "result");
    WriteFile("history.zel", "history");

    // The settings' observer has no result data to delete; the result data's observer has.
    observers[0]->DeleteResultHistory(&client);
    EXPECT_TRUE(fs::exists(OnDrive("data/1.txt")));
    EXPECT_TRUE(fs::exists(OnDrive("history.zel")));
    observers[1]->DeleteResultData(&client);
    EXPECT_FALSE(fs::exists(OnDrive("data/1.txt")));
    EXPECT_TRUE(fs::exists(OnDrive("history.zel")));
    EXPECT_EQ(user.Get(), "changed") << "the result data's observer leaves the settings alone";

    // A whole reset, in the informer's order.
    WriteFile("data/2.txt", "result");
    for (CInstrumentVirginizeObserver* observer : observers)
        observer->Virginize(&client);
    EXPECT_EQ(user.Get(), "user default");
    EXPECT_NE(ReadFile("settings.zel").find(UserKey + " = user default\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(OnDrive("history.zel")));
    ASSERT_TRUE(fs::is_directory(OnDrive("data")));
    EXPECT_TRUE(fs::is_empty(OnDrive("data")));
    EXPECT_TRUE(sink.Entries().empty());
}
