/*
 * Tests two text services: cutting a text of bar-separated forms down to its first form, and
 * deciding from the current language setting whether a text needs that cut. Further tests tabulate
 * which languages each instrument edition may select, checking both each language and edition pair
 * and the totals. A death test confirms that the instrument type is read at the first question and
 * then kept. Tests that change LanguageSetting restore English, and the death test runs in a fresh
 * child process where the edition has not been read yet.
 */
#include "texts/Transliteration.h"

#include "tests/texts/TextTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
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
    // Literate rewrites the string in place, keeping only what precedes the first bar: "|second"
    // leaves nothing and "a||b" leaves "a".
    const CLanguageLiteration& literation = DefaultLiteration;
    for (const Case& c : cases)
    {
        std::string text = c.text;
        literation.Literate(text);
        EXPECT_EQ(text, c.literated) << "text \"" << c.text << "\"";
    }
}

// Resets the global language to English before and after each test, so a case that switches
// language cannot leak into other tests.
class NeedsLiterationTest : public ::testing::Test
{
protected:
    void SetUp() override { LanguageSetting.Set(EN); }
    void TearDown() override { LanguageSetting.Set(EN); }
};

TEST_F(NeedsLiterationTest, BarsAlwaysNeedItAndJapaneseOrChineseNeedItForEveryText)
{
    struct Case
    {
        eInstrumentLanguage language;
        const char* text;
        bool needs;
        const char* why;
    };
    const Case cases[] = {
        {EN, "Main street 1", false, "an English text of one form stays as it is"},
        {EN, "", false, "the empty text has nothing to reduce"},
        {EN, "broken \xA6 bar", false, "the broken bar is no separator"},
        {EN, "Tokyo|Kyoto", true, "a text of two forms keeps its first"},
        {EN, "|", true, "a lone bar is a separator all the same"},
        {DE,
         "Hauptstra\xDF"
         "e 1",
         false, "a German text of one form stays as it is"},
        {DE, "a|b", true, "forms are reduced in every language"},
        {JP, "Main street 1", true, "Japanese texts always go through the literation"},
        {JP, "", true, "Japanese texts always go through the literation, even the empty one"},
        {CH, "Main street 1", true, "Chinese texts always go through the literation"},
        {CH, "Tokyo|Kyoto", true, "Chinese texts always go through the literation"},
    };
    // NeedsLiteration reads the global language, so each case sets it first. A bar needs
    // literation in every language, and Japanese or Chinese need it for every text, even the empty
    // one.
    for (const Case& c : cases)
    {
        LanguageSetting.Set(c.language);
        EXPECT_EQ(NeedsLiteration(c.text), c.needs)
            << c.why << " (language " << c.language << ", text \"" << c.text << "\")";
    }
}

// Which editions offer which languages, each group of cells with its reason; together the groups
// cover every language on every edition once.
TEST(SelectableLanguages, TableByInstrumentType)
{
    const std::vector<eInstrumentType> everyEdition = {INSTRUMENT_TYPE_TOLVANE, INSTRUMENT_TYPE_PELLUCOR,
                                                       INSTRUMENT_TYPE_OSTRANA};
    const std::vector<int> european = {DK, SE, IT, NL, FR, SP, DE};
    struct Group
    {
        const char* why;
        std::vector<int> languages;
        std::vector<eInstrumentType> editions;
        bool selectable;
    };
    const Group groups[] = {
        {"English is offered on every edition", {EN}, everyEdition, true},
        {"this program's edition offers every European language", european, {INSTRUMENT_TYPE_TOLVANE}, true},
        {"edition 1 offers English alone", european, {INSTRUMENT_TYPE_PELLUCOR}, false},
        {"edition 2 offers Spanish besides English", {SP}, {INSTRUMENT_TYPE_OSTRANA}, true},
        {"edition 2 offers no other European language",
         {DK, SE, IT, NL, FR, DE},
         {INSTRUMENT_TYPE_OSTRANA},
         false},
        {"Japanese is never selectable", {JP}, everyEdition, false},
        {"Chinese is never selectable", {CH}, everyEdition, false},
        {"no language lies outside 0 to 9", {-1, 10, 11, 1000}, everyEdition, false},
    };
    // cells[language][edition] counts how often the groups cover a pair. The edition value itself
    // indexes the second dimension.
    int cells[10][3] = {};
    for (const Group& group : groups)
        for (const eInstrumentType edition : group.editions)
            for (const int language : group.languages)
            {
                EXPECT_EQ(IsLanguageSelectableForType(edition, Language(language)), group.selectable)
                    << group.why << " (edition " << edition << ", language " << language << ")";
                // Languages outside 0 to 9 are still checked for refusal but are not counted,
                // since they have no cell.
                if (language >= 0 && language < 10)
                    ++cells[language][edition];
            }
    // Each of the 30 cells must be covered exactly once, so the groups may neither overlap nor
    // leave a language and edition pair untested.
    for (int language = 0; language < 10; ++language)
        for (int edition = 0; edition < 3; ++edition)
            EXPECT_EQ(cells[language][edition], 1) << "language " << language << ", edition " << edition;
}

TEST(SelectableLanguages, CountsByInstrumentType)
{
    // 8 is English plus the seven European languages, 1 is English alone, and 2 is English plus
    // Spanish, matching the groups of TableByInstrumentType.
    EXPECT_EQ(CountSelectableLanguagesForType(INSTRUMENT_TYPE_TOLVANE), 8);
    EXPECT_EQ(CountSelectableLanguagesForType(INSTRUMENT_TYPE_PELLUCOR), 1);
    EXPECT_EQ(CountSelectableLanguagesForType(INSTRUMENT_TYPE_OSTRANA), 2);
    // An unknown edition is offered what this program's edition is.
    EXPECT_EQ(CountSelectableLanguagesForType(static_cast<eInstrumentType>(7)), 8);
}

TEST(SelectableLanguages, ThisProgramOffersEightLanguages)
{
    // Stops here if the global instrument type is not the edition the counts below assume.
    ASSERT_EQ(InstrumentTypeVariable.Get(), INSTRUMENT_TYPE_TOLVANE);
    EXPECT_EQ(CountSelectableLanguages(), 8);
    EXPECT_TRUE(IsLanguageSelectable(DK));
    EXPECT_FALSE(IsLanguageSelectable(JP));
}

// The instrument type is taken at the first question and kept. Runs in a process of its own,
// where nothing has asked yet.
TEST(SelectableLanguagesDeathTest, FirstQuestionFixesTheInstrumentType)
{
    // The threadsafe style re-runs the test binary for the death test, so the child starts before
    // anything has asked for the instrument type.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first question is asked under the edition that offers only English and Spanish. Setting
    // the type back afterwards must not change later answers. _Exit reports the result as the exit
    // code without running destructors.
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
