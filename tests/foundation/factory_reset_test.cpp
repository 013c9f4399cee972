/*
 * Tests how CVirginizeInstrumentSettings resets settings, and how the informer singleton keeps
 * track of such observers. The FactoryReset fixture works on temporary drives and creates one
 * settings item of each origin and kind, moving each off its default. Each test calls Virginize
 * and then checks the stored values, the settings files written to the drive, the count of change
 * callbacks and the log entries. Further tests cover storage that cannot be written and check that
 * this observer ignores requests to delete result data.
 */
#include "foundation/FactoryReset.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/Log.h"
#include "foundation/SettingsCollection.h"

#include "tests/tools/TestEnvironment.h"

#include "tests/tools/DateFormatGuard.h"

#include "tests/tools/RecordingLogSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The settings items take these keys by address, so the keys live at namespace scope and outlive
// every fixture.
const std::string UserKey = "ResetTest.User";
const std::string InstrumentKey = "ResetTest.Instrument";
const std::string ResetFactoryKey = "ResetTest.Factory";
const std::string DateFormatKey = "ResetTest.DateFormat";
const std::string ResetTimeKey = "ResetTest.Time";
const std::string ResetDateFormatNames[2] = {"US", "EU"};

using RecordingSink = RecordingLogSink;

// Counts OnSettingsChanged calls. The tests expect exactly one per Virginize, including one made
// without a log client.
class ChangeCounter : public CInstrumentSettingsChangedCallBack
{
public:
    void OnSettingsLoaded() override {}
    void OnSettingsChanged() override { ++m_count; }
    int m_count = 0;
};

// A failed conversion is recorded as a test failure, but a time is still returned.
CInstrumentTime LocalTime(int year, int month, int day)
{
    CTime time;
    EXPECT_TRUE(CTime::FromLocal(year, month, day, 12, 0, 0, time));
    return CInstrumentTime(time);
}

// Settings of every kind that a reset treats differently, each moved off its default.
class FactoryReset : public TempDrivesTest
{
protected:
    // The date format is set to its own constructor default, US. The reset is still expected to
    // give EU, because the reset takes that value from the instrument type rather than from the
    // item's default.
    void SetUp() override
    {
        TempDrivesTest::SetUp();
        user.Set("changed");
        instrument.Set(false);
        factory.Set(2.5);
        dateFormat.Set(DATE_FORMAT_US);
        time.Set(LocalTime(2020, 6, 1));
    }

    // The factory item keeps 2.5, and the time item keeps its 2020 value, since neither goes back
    // to a default on reset.
    void ExpectSettingsReset()
    {
        EXPECT_EQ(user.Get(), "user default");
        EXPECT_TRUE(instrument.Get());
        EXPECT_EQ(dateFormat.Get(), DATE_FORMAT_EU) << "reset for instrument type 0";
        EXPECT_EQ(factory.Get(), 2.5) << "factory values survive a reset";
        EXPECT_TRUE(time.Get() == LocalTime(2020, 6, 1)) << "a time item has no default";
    }

    // Reads the file as raw bytes. A missing file gives an empty string, because the stream fails
    // and the iterator range is empty.
    std::string ReadFile(const std::string& rest) const
    {
        std::ifstream in(OnDrive(rest), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    CInstrumentSettingsItemString user{SETTINGS_ORIGIN_USER, &UserKey, "user default"};
    CInstrumentSettingsItemBool instrument{SETTINGS_ORIGIN_INSTRUMENT, &InstrumentKey, true};
    CInstrumentSettingsItemValue<double> factory{SETTINGS_ORIGIN_FACTORY, &ResetFactoryKey, 1.0};
    CInstrumentSettingsDateFormat dateFormat{SETTINGS_ORIGIN_USER, &DateFormatKey, DATE_FORMAT_US,
                                             ResetDateFormatNames};
    CInstrumentSettingsItemTime time{SETTINGS_ORIGIN_USER, &ResetTimeKey, LocalTime(2019, 1, 1)};
    DateFormatGuard guard;
    ChangeCounter callBack;
    RecordingSink sink;
    CLogClient client{"ResetTest"};
    CVirginizeInstrumentSettings observer;
};
} // namespace

TEST_F(FactoryReset, SettingsGoBackToTheirDefaultsAndAreSaved)
{
    // This is a precondition: the expected EU date format depends on this instrument type.
    ASSERT_EQ(InstrumentTypeVariable.Get(), INSTRUMENT_TYPE_TOLVANE);
    observer.Virginize(&client);

    ExpectSettingsReset();
    EXPECT_EQ(callBack.m_count, 1);
    EXPECT_TRUE(sink.Entries().empty());

    // User-origin items go to settings.zel and instrument-origin items to settings.lmo, one "key =
    // value" line each, ending in CRLF. Factory items are not written at all.
    const std::string userFile = ReadFile("settings.zel");
    EXPECT_NE(userFile.find("ResetTest.User = user default\r\n"), std::string::npos) << userFile;
    EXPECT_NE(userFile.find("ResetTest.DateFormat = EU\r\n"), std::string::npos) << userFile;
    EXPECT_NE(ReadFile("settings.lmo").find("ResetTest.Instrument = TRUE\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(OnDrive("factory.lmo")));
}

TEST_F(FactoryReset, UnwritableStorageIsReportedOnceAndTheResetGoesOn)
{
    // The drives folder lies below a plain file, so neither settings file can be written.
    WriteFile("blocker", "");
    // The drives folder is redirected to a path below the plain file, so creating the folder fails
    // and both files cannot be saved.
    setenv("SCRIBENT_DRIVES", OnDrive("blocker/drives").c_str(), 1);

    observer.Virginize(&client);
    ExpectSettingsReset();
    EXPECT_EQ(callBack.m_count, 1);
    const auto entries = sink.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, eLogError);
    EXPECT_EQ(entries[0].module, "ResetTest");
    EXPECT_EQ(entries[0].id, 0u);
    EXPECT_EQ(entries[0].text, "Could not reset settings!");

    // Without a client the reset and the callback still happen, but nothing is logged.
    observer.Virginize(nullptr);
    EXPECT_EQ(callBack.m_count, 2);
    EXPECT_EQ(sink.Entries().size(), 1u) << "nobody to report to";
}

// These calls are expected to change nothing on this observer: no settings, no files, no callbacks
// and no log entries.
TEST_F(FactoryReset, SettingsObserverLeavesResultDataAlone)
{
    WriteFile("data/result.txt", "r");
    WriteFile("history.zel", "h");
    observer.DeleteResultData(&client);
    observer.DeleteResultHistory(&client);

    EXPECT_EQ(user.Get(), "changed");
    EXPECT_TRUE(fs::exists(OnDrive("data/result.txt")));
    EXPECT_TRUE(fs::exists(OnDrive("history.zel")));
    EXPECT_FALSE(fs::exists(OnDrive("settings.zel")));
    EXPECT_EQ(callBack.m_count, 0);
    EXPECT_TRUE(sink.Entries().empty());
}

TEST(FactoryResetInformer, ObserversJoinInOrderAndLeaveWhenDestroyed)
{
    // The singleton may already hold observers made elsewhere, so the test compares against the
    // member list taken before it starts.
    CInstrumentVirginizeInformer* informer = CSingleton<CInstrumentVirginizeInformer>::Instance();
    ASSERT_NE(informer, nullptr);
    const auto before = informer->GetMembers();

    auto first = std::make_unique<CVirginizeInstrumentSettings>();
    auto second = std::make_unique<CVirginizeInstrumentSettings>();
    auto members = informer->GetMembers();
    // Construction appends each observer to the end of the list, in order. Destruction removes
    // only that observer.
    ASSERT_EQ(members.size(), before.size() + 2);
    EXPECT_EQ(members[before.size()], first.get());
    EXPECT_EQ(members[before.size() + 1], second.get());

    first.reset();
    members = informer->GetMembers();
    ASSERT_EQ(members.size(), before.size() + 1);
    EXPECT_EQ(members.back(), second.get());
    second.reset();
    EXPECT_EQ(informer->GetMembers(), before);
}
