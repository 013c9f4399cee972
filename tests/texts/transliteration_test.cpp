#include "texts/Transliteration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
eInstrumentLanguage Language(int value)
{
    return static_cast<eInstrumentLanguage>(value);
}

TEST(Literation, KeepsTheFormBeforeTheFirstBar)
{
    struct Case
    {
        const char* text;
        const char* literated;
    };
    const Case cases[] = {
        {"", ""},
        {"Main street 1", "Main street 1"},
        {"Tokyo|\x93\x8c\x8b\x9e", "Tokyo"},
        {"one|two|three", "one"},
        {"form|", "form"},
        {"|", ""},
        {"|second", ""},
        {"a||b", "a"},
        {"broken \xA6 bar", "broken \xA6 bar"}, // Windows-1252 broken bar is not a separator
    };
    const CLanguageLiteration& literation = DefaultLiteration;
    for (const Case& c : cases)
    {
        std::string text = c.text;
        literation.Literate(text);
        EXPECT_EQ(text, c.literated) << "text \"" << c.text << "\"";
    }
}

class NeedsLiterationTest : public ::testing::Test
{
protected:
    void SetUp() override { LanguageSetting.Set(EN); }
    void TearDown() override { LanguageSetting.Set(EN); }
};

TEST_F(NeedsLiterationTest, BarsAlwaysNeedItAndJapaneseOrChineseNeedItForEveryText)
{
    const char* const texts[] = {"", "Main street 1", "Tokyo|Kyoto", "|", "broken \xA6 bar"};
    for (int language = EN; language <= CH; ++language)
    {
        LanguageSetting.Set(Language(language));
        for (const char* text : texts)
        {
            const bool expected =
                language == JP || language == CH || std::string(text).find('|') != std::string::npos;
            EXPECT_EQ(NeedsLiteration(text), expected)
                << "language " << language << ", text \"" << text << "\"";
        }
    }
}

TEST(SelectableLanguages, TableByInstrumentType)
{
    // Columns: instrument types 0, 1, 2.
    const bool selectable[10][3] = {
        {true, true, true},    // EN
        {true, false, false},  // DK
        {true, false, false},  // SE
        {true, false, false},  // IT
        {true, false, false},  // NL
        {true, false, false},  // FR
        {true, false, true},   // SP
        {true, false, false},  // DE
        {false, false, false}, // JP
        {false, false, false}, // CH
    };
    for (int type = 0; type < 3; ++type)
    {
        const auto instrumentType = static_cast<eInstrumentType>(type);
        for (int language = 0; language < 10; ++language)
            EXPECT_EQ(IsLanguageSelectableForType(instrumentType, Language(language)),
                      selectable[language][type])
                << "type " << type << ", language " << language;
        for (const int outside : {-1, 10, 11, 1000})
            EXPECT_FALSE(IsLanguageSelectableForType(instrumentType, Language(outside)))
                << "type " << type << ", language " << outside;
    }
}

TEST(SelectableLanguages, CountsByInstrumentType)
{
    EXPECT_EQ(CountSelectableLanguagesForType(INSTRUMENT_TYPE_TOLVANE), 8);
    EXPECT_EQ(CountSelectableLanguagesForType(INSTRUMENT_TYPE_PELLUCOR), 1);
    EXPECT_EQ(CountSelectableLanguagesForType(INSTRUMENT_TYPE_OSTRANA), 2);
    // An unknown edition is offered what this program's edition is.
    EXPECT_EQ(CountSelectableLanguagesForType(static_cast<eInstrumentType>(7)), 8);
}

TEST(SelectableLanguages, ThisProgramOffersEightLanguages)
{
    ASSERT_EQ(InstrumentTypeVariable.Get(), INSTRUMENT_TYPE_TOLVANE);
    EXPECT_EQ(CountSelectableLanguages(), 8);
    EXPECT_TRUE(IsLanguageSelectable(DK));
    EXPECT_FALSE(IsLanguageSelectable(JP));
}

// The instrument type is taken at the first question and kept. Runs in a process of its own,
// where nothing has asked yet.
TEST(SelectableLanguagesDeathTest, FirstQuestionFixesTheInstrumentType)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstrumentTypeVariable.Set(INSTRUMENT_TYPE_OSTRANA);
            bool ok = IsLanguageSelectable(SP) && !IsLanguageSelectable(DK);
            InstrumentTypeVariable.Set(INSTRUMENT_TYPE_TOLVANE);
            ok = ok && CountSelectableLanguages() == 2 && !IsLanguageSelectable(DK);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
