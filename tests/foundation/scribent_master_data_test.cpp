/*
 * Checks CScribentMasterData, the process-wide singleton behind the Scribent section of the
 * profile. The tests cover the defaults of a fresh profile, the exact texts and numbers its
 * setters store, and how strictly its getters read stored text. They also check that nothing is
 * stored once the registry is gone, and that the chosen printer's name follows changes to the
 * file. The fixture gives each test a temporary profile and a fresh CSettingsRegistry, but the
 * data object is the same instance in every test. So anything it keeps between reads carries from
 * one test into the next.
 */
#include "foundation/EnumType.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace
{
class ScribentMasterData : public TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        // Made after TempProfileTest::SetUp and dropped before its TearDown, so the registry lives
        // only within the temporary profile.
        m_store = std::make_unique<CSettingsRegistry>();
        m_data = CSingleton<CScribentMasterData>::Instance();
    }

    void TearDown() override
    {
        // One test sets the check interval to zero. Putting the shared value back here keeps later
        // tests from reading the file at every call.
        SetProfileCheckInterval(ProfileCheckInterval);
        m_store.reset();
        TempProfileTest::TearDown();
    }

    std::unique_ptr<CSettingsRegistry> m_store;
    CScribentMasterData* m_data = nullptr;
};
} // namespace

TEST_F(ScribentMasterData, FreshProfileGivesTheDefaultsAndReadingWritesNothing)
{
    EXPECT_EQ(m_data->GetSelectedPrinter(), "");
    EXPECT_EQ(m_data->GetPrinterLayout(), LAYOUT_A4);
    EXPECT_TRUE(m_data->GetAutoPrint());
    EXPECT_EQ(m_data->GetPortNumber(), 3842);
    // Reads that found nothing leave no profile file behind.
    EXPECT_FALSE(std::filesystem::exists(ProfileFile()));
}

TEST_F(ScribentMasterData, SettersWriteTheExactValues)
{
    EXPECT_TRUE(m_data->SetSelectedPrinter("Office Laser"));
    EXPECT_TRUE(m_data->SetPrinterLayout(LAYOUT_RECEIPT));
    EXPECT_TRUE(m_data->SetAutoPrint(false));
    EXPECT_TRUE(m_data->SetPortNumber(8080));
    EXPECT_EQ(GetProfileString("Scribent", "SelectedPrinter", "?"), "Office Laser");
    // The receipt layout is stored under the text RECIEPT, and the next test shows that only that
    // exact text reads back as receipt.
    EXPECT_EQ(GetProfileString("Scribent", "PrinterLayout", "?"), "RECIEPT");
    EXPECT_EQ(GetProfileInt("Scribent", "AutoPrint", 7), 0);
    EXPECT_EQ(GetProfileInt("Scribent", "PortNumberIP", 7), 8080);
    EXPECT_EQ(m_data->GetSelectedPrinter(), "Office Laser");
    EXPECT_EQ(m_data->GetPrinterLayout(), LAYOUT_RECEIPT);
    EXPECT_FALSE(m_data->GetAutoPrint());
    EXPECT_EQ(m_data->GetPortNumber(), 8080);

    // A value outside the declared layouts is stored as A4.
    m_data->SetPrinterLayout(static_cast<ePrinterLayoutDefs>(5));
    EXPECT_EQ(GetProfileString("Scribent", "PrinterLayout", "?"), "A4");
}

TEST_F(ScribentMasterData, OnlyTheExactStoredNamesSelectALayout)
{
    struct
    {
        const char* stored;
        ePrinterLayoutDefs expected;
    } const cases[] = {
        {"RECIEPT", LAYOUT_RECEIPT}, {"A4", LAYOUT_A4}, {"reciept", LAYOUT_A4}, {"RECEIPT", LAYOUT_A4},
        {"receipt", LAYOUT_A4},      {"a4", LAYOUT_A4}, {"", LAYOUT_A4},        {"RECIEPT ", LAYOUT_A4},
    };
    RecordingLogSink log;
    for (const auto& c : cases)
    {
        WriteProfileString("Scribent", "PrinterLayout", c.stored);
        EXPECT_EQ(m_data->GetPrinterLayout(), c.expected) << "stored '" << c.stored << "'";
        // Only the two stored names read without a warning. Every other text, including case
        // variants, RECEIPT and a trailing blank, gives A4 and exactly one warning.
        const bool named = std::string(c.stored) == "A4" || std::string(c.stored) == "RECIEPT";
        EXPECT_EQ(log.Count(eLogWarning, "Settings",
                            "Scribent/PrinterLayout = \"" + std::string(c.stored) +
                                "\": no layout, A4 used instead"),
                  named ? 0 : 1)
            << "stored '" << c.stored << "'";
    }
}

TEST_F(ScribentMasterData, LayoutCommandTogglesThroughTheWrappingStep)
{
    for (const char* expected : {"RECIEPT", "A4"})
    {
        // A two-value enumeration that wraps. From the fresh profile's A4 it steps to the receipt
        // layout and then back, so the two rounds store RECIEPT and then A4.
        CEnumType<ePrinterLayoutDefs, 2, 1> layout;
        layout.Set(m_data->GetPrinterLayout());
        m_data->SetPrinterLayout(layout.Increment());
        EXPECT_EQ(GetProfileString("Scribent", "PrinterLayout", "?"), expected);
    }
}

TEST_F(ScribentMasterData, AutoPrintIsOffOnlyForZero)
{
    for (int stored : {0, 1, -1, 2})
    {
        WriteProfileInt("Scribent", "AutoPrint", stored);
        EXPECT_EQ(m_data->GetAutoPrint(), stored != 0) << stored;
        // Toggling writes 1 for a stored 0 and 0 for any other number, -1 and 2 included.
        m_data->SetAutoPrint(!m_data->GetAutoPrint());
        EXPECT_EQ(GetProfileInt("Scribent", "AutoPrint", 7), stored == 0 ? 1 : 0) << stored;
    }
}

TEST_F(ScribentMasterData, PortTakesTheLow16Bits)
{
    struct
    {
        int stored;
        unsigned short expected;
    } const cases[] = {{-1, 65535}, {70000, 4464}, {0, 0}, {65535, 65535}};
    for (const auto& c : cases)
    {
        WriteProfileInt("Scribent", "PortNumberIP", c.stored);
        // The stored int is cut to its low 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535.
        EXPECT_EQ(m_data->GetPortNumber(), c.expected) << c.stored;
    }
}

TEST_F(ScribentMasterData, TheServerPortIsOnlyOneTheStoredTextNamesExactly)
{
    RecordingLogSink log;
    // With nothing stored the server port is 3842, the same default GetPortNumber gives.
    EXPECT_EQ(m_data->GetServerPort(), std::optional<unsigned short>(3842)) << "nothing stored";
    struct
    {
        std::string stored;
        std::optional<unsigned short> expected;
    } const cases[] = {
        {"8080", 8080},
        {" 8080\t", 8080},
        {"1", 1},
        {"65535", 65535},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"70000", std::nullopt},
        {"-1", std::nullopt},
        {"+80", std::nullopt},
        {"80x", std::nullopt},
        {"8 0", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {std::string(1000000, '1'), std::nullopt},
    };
    // GetServerPort reads the same key as text and takes only digits, with blanks allowed around
    // them, naming 1 to 65535. A sign, an inner blank, a trailing letter, 0, a value past 65535 or
    // a million digits gives no port and one warning.
    for (const auto& c : cases)
    {
        // Only the first 10 characters go into the trace, so the million-digit case stays
        // readable.
        SCOPED_TRACE("stored '" + c.stored.substr(0, 10) + "'");
        WriteProfileString("Scribent", "PortNumberIP", c.stored);
        EXPECT_EQ(m_data->GetServerPort(), c.expected);
        // The warning quotes at most 40 characters of the stored text, followed by three dots when
        // there is more.
        const std::string quoted = c.stored.size() > 40 ? c.stored.substr(0, 40) + "..." : c.stored;
        EXPECT_EQ(log.Count(eLogWarning, "Settings",
                            "Scribent/PortNumberIP = \"" + quoted +
                                "\": no port from 1 to 65535, the server does not listen"),
                  c.expected ? 0 : 1);
    }
}

TEST_F(ScribentMasterData, WithoutAStoreReadsGiveFallbacksAndWritesAreDropped)
{
    // With the registry gone every setter returns false and no file is made. Every getter returns
    // the same value a fresh profile gives.
    m_store.reset();
    EXPECT_FALSE(m_data->SetSelectedPrinter("Office Laser"));
    EXPECT_FALSE(m_data->SetPrinterLayout(LAYOUT_RECEIPT));
    EXPECT_FALSE(m_data->SetAutoPrint(false));
    EXPECT_FALSE(m_data->SetPortNumber(1));
    EXPECT_FALSE(std::filesystem::exists(ProfileFile()));
    EXPECT_EQ(m_data->GetSelectedPrinter(), "");
    EXPECT_EQ(m_data->GetPrinterLayout(), LAYOUT_A4);
    EXPECT_TRUE(m_data->GetAutoPrint());
    EXPECT_EQ(m_data->GetPortNumber(), 3842);
    EXPECT_EQ(m_data->GetServerPort(), std::optional<unsigned short>(3842));
}

// The chosen printer's name is kept between reads, since the print thread asks for it at every try
// and it may be megabytes long; every change still shows: the program's own write at once, one made
// by hand in the file once the profile reads it again, also after looks that found the file as it was.
TEST_F(ScribentMasterData, TheChosenPrinterFollowsEveryChangeOfTheProfile)
{
    // The program's own write shows on the very next read.
    m_data->SetSelectedPrinter("Office Laser");
    EXPECT_EQ(m_data->GetSelectedPrinter(), "Office Laser");
    // From here on every read looks at the file, as one does once a check interval: a look that
    // finds the file as it was keeps the name.
    SetProfileCheckInterval(std::chrono::milliseconds(0));
    EXPECT_EQ(m_data->GetSelectedPrinter(), "Office Laser");
    EXPECT_EQ(m_data->GetSelectedPrinter(), "Office Laser");

    // A write through the profile functions shows on the next read and stays on the read after.
    WriteProfileString("Scribent", "SelectedPrinter", "Front desk");
    EXPECT_EQ(m_data->GetSelectedPrinter(), "Front desk");
    EXPECT_EQ(m_data->GetSelectedPrinter(), "Front desk");

    // Rewrites the file directly, outside the profile functions. Eventually repeats the read until
    // it returns the edited name.
    std::ofstream(ProfileFile(), std::ios::trunc) << "[Scribent]\nSelectedPrinter=Edited by hand\n";
    EXPECT_TRUE(Eventually([&] { return m_data->GetSelectedPrinter() == "Edited by hand"; }))
        << m_data->GetSelectedPrinter();
}
