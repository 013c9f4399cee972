/*
 * Checks the instrument identity helpers: the names for numeric instrument types, the exact-match
 * rule for Tolvane variant names (as plain text and as the first line of the edition file), the
 * exact-name test for a Scribent instrument, the equality rules of the unchangeable double and
 * enum variables, the byte layout of the default colours and the one flag of the common data
 * manager. Tests that rename the program go through ScopedInstrumentName, so the global name comes
 * back even when an expectation fails. The file test writes xyz.zel through the TempDrivesTest
 * fixture and expects the edition path to be d:/xyz.zel.
 */
#include "foundation/InstrumentIdentity.h"

#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Names the program for a test and puts the old name back.
class ScopedInstrumentName
{
public:
    // The current name is read before the new one is set, so the destructor can restore it even
    // when the test body leaves early through a failed assertion.
    explicit ScopedInstrumentName(const std::string& name) : m_old(InstrumentNameVariable.Get())
    {
        InstrumentNameVariable.SetName(name);
    }
    ~ScopedInstrumentName() { InstrumentNameVariable.SetName(m_old); }

private:
    std::string m_old;
};

using InstrumentIdentityFiles = TempDrivesTest;
} // namespace

// Types 0 to 2 have names, and 3, a negative value and a large power of two all give "None", so
// the lookup must check both ends of the range.
TEST(InstrumentIdentity, TypeNamesWithNoneForUnknownTypes)
{
    const struct
    {
        int type;
        const char* name;
    } cases[] = {{0, "Tolvane Analyzer"},
                 {1, "Pellucor Dornik"},
                 {2, "Ostrana Nimbra COAG"},
                 {3, "None"},
                 {-1, "None"},
                 {1 << 30, "None"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetInstrumentTypeName(c.type), c.name) << c.type;
}

// Only the exact text "Velko" selects Velko. Case, a trailing space, a prefix or an empty string
// all fall back to Standard.
TEST(InstrumentIdentity, VariantNamesMatchOnlyExactly)
{
    const struct
    {
        const char* text;
        eTolvaneType expected;
    } cases[] = {{"Velko", TOLVANE_TYPE_VELKO},     {"Standard", TOLVANE_TYPE_STANDARD},
                 {"", TOLVANE_TYPE_STANDARD},       {"VELKO", TOLVANE_TYPE_STANDARD},
                 {"Velko ", TOLVANE_TYPE_STANDARD}, {"Velk", TOLVANE_TYPE_STANDARD}};
    for (const auto& c : cases)
        EXPECT_EQ(TolvaneTypeFromName(c.text), c.expected) << "'" << c.text << "'";
}

TEST_F(InstrumentIdentityFiles, VariantComesFromTheFirstLineOfTheEditionFile)
{
    EXPECT_EQ(GetEditionFilePath(), "d:/xyz.zel");
    {
        // With no edition file written yet, the variant is Standard.
        const CSafeTolvaneType missing;
        EXPECT_EQ(missing.Get(), TOLVANE_TYPE_STANDARD);
    }

    // Only the first line counts, and its line end (CRLF, LF or none) is dropped before the same
    // exact match as TolvaneTypeFromName. A later "Velko" line is ignored.
    const struct
    {
        const char* contents;
        eTolvaneType expected;
    } cases[] = {{"Velko\r\nanything else\r\n", TOLVANE_TYPE_VELKO},
                 {"Velko", TOLVANE_TYPE_VELKO},
                 {"Velko\n", TOLVANE_TYPE_VELKO},
                 {"", TOLVANE_TYPE_STANDARD},
                 {"Standard\r\nVelko\r\n", TOLVANE_TYPE_STANDARD},
                 {"velko\r\n", TOLVANE_TYPE_STANDARD},
                 {"Velko \r\n", TOLVANE_TYPE_STANDARD}};
    for (const auto& c : cases)
    {
        WriteFile("xyz.zel", c.contents);
        // A fresh object is built after each rewrite of the file, so no case sees the previous
        // case's result.
        const CSafeTolvaneType variant;
        EXPECT_EQ(variant.Get(), c.expected) << "'" << c.contents << "'";
    }
}

TEST(InstrumentIdentity, ScribentOnlyWhenNamedExactly)
{
    {
        const ScopedInstrumentName name("None");
        EXPECT_FALSE(IsScribentInstrument());
    }
    {
        const ScopedInstrumentName name("Scribent");
        EXPECT_TRUE(IsScribentInstrument());
    }
    // Lower case, a trailing space, upper case and an empty name all fail: only the exact text
    // "Scribent" counts.
    for (const char* other : {"scribent", "Scribent ", "SCRIBENT", ""})
    {
        const ScopedInstrumentName name(other);
        EXPECT_FALSE(IsScribentInstrument()) << "'" << other << "'";
    }
}

// The bound 2^-52 is about 2.2e-16. Adding 1e-17 to 0.1 stays within it and compares equal, while
// 1e-15 on either side is outside and compares unequal.
TEST(InstrumentIdentity, DoubleVariableEqualsWithinTwoToTheMinus52)
{
    const CInstrumentVariableUnchangableDouble variable(0.1);
    EXPECT_TRUE(variable.Equals(0.1));
    EXPECT_TRUE(variable.Equals(0.1 + 1e-17));
    EXPECT_FALSE(variable.Equals(0.1 + 1e-15));
    EXPECT_FALSE(variable.Equals(0.1 - 1e-15));
}

TEST(InstrumentIdentity, TypeVariableComparesAsAnInteger)
{
    // Get yields the plain integer, so OSTRANA reads as 2, the same number that names "Ostrana
    // Nimbra COAG" in the type table. Set still replaces the held value.
    CInstrumentVariableUnchangableEnum<eInstrumentType> variable(INSTRUMENT_TYPE_OSTRANA);
    EXPECT_EQ(variable.Get(), 2);
    EXPECT_TRUE(variable.Equals(INSTRUMENT_TYPE_OSTRANA));
    EXPECT_FALSE(variable.Equals(INSTRUMENT_TYPE_TOLVANE));
    variable.Set(INSTRUMENT_TYPE_PELLUCOR);
    EXPECT_TRUE(variable.Equals(INSTRUMENT_TYPE_PELLUCOR));
}

TEST(InstrumentIdentity, DefaultColoursHoldRedInTheLowByte)
{
    // The colour globals are only checked after InitDefaultColours has filled them.
    InitDefaultColours();
    const struct
    {
        const char* name;
        COLORREF colour;
        unsigned red, green, blue;
    } cases[] = {
        {"HeaderBack", HeaderBackColour, 247, 247, 247}, {"HeaderText", HeaderTextColour, 0, 0, 0},
        {"AlarmText", AlarmTextColour, 255, 45, 0},      {"OkText", OkTextColour, 50, 127, 0},
        {"FieldBack", FieldBackColour, 247, 247, 247},   {"FieldGrey", FieldGreyColour, 192, 192, 192},
        {"FieldText", FieldTextColour, 0, 0, 0},         {"EditText", EditTextColour, 49, 106, 197}};
    for (const auto& c : cases)
    {
        // A COLORREF holds red in the low byte, then green, then blue, and the top byte is zero.
        // For example, AlarmText with 255, 45, 0 is 0x00002DFF.
        EXPECT_EQ(c.colour & 0xFF, c.red) << c.name;
        EXPECT_EQ((c.colour >> 8) & 0xFF, c.green) << c.name;
        EXPECT_EQ((c.colour >> 16) & 0xFF, c.blue) << c.name;
        EXPECT_EQ(c.colour >> 24, 0u) << c.name;
    }
    EXPECT_EQ(KeyboardKeyButtonType, 5);
}

// The id argument is ignored: one stored value is shared, so the flag set with id 7 reads back as
// 0x80 under id 3.
TEST(InstrumentIdentity, CommonDataFlagIsOneValueWhateverTheId)
{
    CInstrumentCommonDataManager manager;
    EXPECT_EQ(manager.GetFlag(0), 0);
    manager.SetFlag(1, 0);
    EXPECT_EQ(manager.GetFlag(0), 1);
    manager.SetFlag(0x80, 7);
    EXPECT_EQ(manager.GetFlag(3), 0x80);
}
