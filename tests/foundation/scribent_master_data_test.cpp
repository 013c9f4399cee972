#include "foundation/EnumType.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class ScribentMasterData : public TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        m_store = std::make_unique<CSettingsRegistry>();
        m_data = CSingleton<CScribentMasterData>::Instance();
    }

    void TearDown() override
    {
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
    EXPECT_FALSE(std::filesystem::exists(ProfileFile()));
}

TEST_F(ScribentMasterData, SettersWriteTheExactValues)
{
    m_data->SetSelectedPrinter("Office Laser");
    m_data->SetPrinterLayout(LAYOUT_RECEIPT);
    m_data->SetAutoPrint(false);
    m_data->SetPortNumber(8080);
    EXPECT_EQ(GetProfileString("Scribent", "SelectedPrinter", "?"), "Office Laser");
    EXPECT_EQ(GetProfileString("Scribent", "PrinterLayout", "?"), "RECIEPT");
    EXPECT_EQ(GetProfileInt("Scribent", "AutoPrint", 7), 0);
    EXPECT_EQ(GetProfileInt("Scribent", "PortNumberIP", 7), 8080);
    EXPECT_EQ(m_data->GetSelectedPrinter(), "Office Laser");
    EXPECT_EQ(m_data->GetPrinterLayout(), LAYOUT_RECEIPT);
    EXPECT_FALSE(m_data->GetAutoPrint());
    EXPECT_EQ(m_data->GetPortNumber(), 8080);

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
        {"RECIEPT", LAYOUT_RECEIPT}, {"A4", LAYOUT_A4},      {"reciept", LAYOUT_A4}, {"RECEIPT", LAYOUT_A4},
        {"receipt", LAYOUT_A4},      {"a4", LAYOUT_A4},      {"", LAYOUT_A4},        {"RECIEPT ", LAYOUT_A4},
    };
    for (const auto& c : cases)
    {
        WriteProfileString("Scribent", "PrinterLayout", c.stored);
        EXPECT_EQ(m_data->GetPrinterLayout(), c.expected) << "stored '" << c.stored << "'";
    }
}

TEST_F(ScribentMasterData, LayoutCommandTogglesThroughTheWrappingStep)
{
    for (const char* expected : {"RECIEPT", "A4"})
    {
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
        EXPECT_EQ(m_data->GetPortNumber(), c.expected) << c.stored;
    }
}

TEST_F(ScribentMasterData, WithoutAStoreReadsGiveFallbacksAndWritesAreDropped)
{
    m_store.reset();
    m_data->SetSelectedPrinter("Office Laser");
    m_data->SetPrinterLayout(LAYOUT_RECEIPT);
    m_data->SetAutoPrint(false);
    m_data->SetPortNumber(1);
    EXPECT_FALSE(std::filesystem::exists(ProfileFile()));
    EXPECT_EQ(m_data->GetSelectedPrinter(), "");
    EXPECT_EQ(m_data->GetPrinterLayout(), LAYOUT_A4);
    EXPECT_TRUE(m_data->GetAutoPrint());
    EXPECT_EQ(m_data->GetPortNumber(), 3842);
}
