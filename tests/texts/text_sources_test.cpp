/*
 * Checks the text sources against the shared LanguageSetting. CInstrumentLanguage reads the
 * setting at each GetText call. CInstrumentLanguageHandler keeps the language it was built with,
 * and CInstrumentLanguageDefault answers in English under another setting. Most checks go through
 * a CInstrumentLanguageText reference and compare addresses with GetLanguageText, which shows that
 * the sources return the stored table strings. The fixture puts the setting at EN before and after
 * each test, and one test reads from three threads while another thread flips the setting.
 */
#include "texts/TextSources.h"

#include "texts/TextTables.h"

#include "tests/texts/TextTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Text id 1 in each language, as Windows-1252 bytes.
const char* const LanguageWord[8] = {"Language", "Sprog",  "Spr\xE5k", "Lingua",
                                     "Taal",     "Langue", "Idioma",   "Sprache"};

// Tests that move the Language setting leave it at EN for the tests after them.
class TextSourceTest : public ::testing::Test
{
protected:
    // Setting EN in SetUp as well keeps a test from depending on where an earlier one left the
    // setting.
    void SetUp() override { LanguageSetting.Set(EN); }
    void TearDown() override { LanguageSetting.Set(EN); }
};

TEST_F(TextSourceTest, ViewSourceFollowsTheLanguageSettingAtEveryCall)
{
    CInstrumentLanguage view;
    const CInstrumentLanguage copy = view; // a copy keeps the binding, not the language of the moment
    const CInstrumentLanguageText& source = view;

    // The loop runs from EN to CH. The expected word comes from LanguageWord up to DE and is
    // English after that, because JP and CH read the English table.
    for (int language = EN; language <= CH; ++language)
    {
        SCOPED_TRACE("setting " + std::to_string(language));
        LanguageSetting.Set(Language(language));
        const std::string expected = LanguageWord[language <= DE ? language : EN];
        EXPECT_EQ(source.GetText(1), expected);
        EXPECT_EQ(copy.GetText(1), expected);
        // The address check shows that the source returns a reference into the table, not a copy.
        EXPECT_EQ(&source.GetText(1), &GetLanguageText(Language(language), 1)) << "the table's own text";
        // Only IT, FR and SP raise the flag; every other setting, including JP and CH, leaves it
        // false.
        EXPECT_EQ(source.IsItalianFrenchOrSpanish(), language == IT || language == FR || language == SP);
    }
}

TEST_F(TextSourceTest, ViewSourceGivesTheLookupsAnswersForIdsOutOfRange)
{
    LanguageSetting.Set(DK);
    CInstrumentLanguage view;
    // Ids below 0 or past LastTextId give "", the same as id 0. Ids 659 and 609 are shared texts,
    // so they read the same under the Danish setting.
    for (const int id : {0, -1, LastTextId + 1, 100000, INT_MIN})
        EXPECT_EQ(view.GetText(id), "") << "id " << id;
    EXPECT_EQ(view.GetText(659), "Wrong text!");
    EXPECT_EQ(view.GetText(609), "LIS log");
}

TEST_F(TextSourceTest, TextInLanguageTakesTheIdFirstAndIgnoresTheSetting)
{
    CInstrumentLanguage view;
    for (const int setting : {EN, DK, FR})
    {
        LanguageSetting.Set(Language(setting));
        // The argument order is (id, language). The DE check compares addresses, so swapped
        // arguments would fail it even where two texts happened to match. JP falls back to
        // English.
        EXPECT_EQ(view.GetTextInLanguage(1, DK), "Sprog") << "setting " << setting;
        // Swapped arguments would read text 7 in Swedish.
        EXPECT_EQ(&view.GetTextInLanguage(2, DE), &GetLanguageText(DE, 2)) << "setting " << setting;
        EXPECT_EQ(view.GetTextInLanguage(1, JP), "Language") << "setting " << setting;
    }
}

TEST_F(TextSourceTest, HandlerKeepsItsOwnLanguageWhateverTheSetting)
{
    struct Case
    {
        int language;
        const char* text;
        bool italianFrenchOrSpanish;
    };
    // The values 10, 11 and -1 lie outside the languages, read the English table and leave the
    // flag false.
    const Case cases[] = {
        {EN, "Language", false}, {DK, "Sprog", false},    {SE, "Spr\xE5k", false}, {IT, "Lingua", true},
        {NL, "Taal", false},     {FR, "Langue", true},    {SP, "Idioma", true},    {DE, "Sprache", false},
        {JP, "Language", false}, {CH, "Language", false}, {10, "Language", false}, {11, "Language", false},
        {-1, "Language", false},
    };
    // French is set so that a handler following the setting would read "Langue" and fail every row
    // except FR.
    LanguageSetting.Set(FR);
    for (const Case& c : cases)
    {
        const CInstrumentLanguageHandler handler(Language(c.language));
        const CInstrumentLanguageText& source = handler;
        EXPECT_EQ(source.GetText(1), c.text) << "language " << c.language;
        EXPECT_EQ(source.IsItalianFrenchOrSpanish(), c.italianFrenchOrSpanish) << "language " << c.language;
    }
}

TEST_F(TextSourceTest, DefaultSourceIsEnglishWhateverTheSetting)
{
    LanguageSetting.Set(IT);
    const CInstrumentLanguageDefault english;
    const CInstrumentLanguageText& source = english;
    EXPECT_EQ(source.GetText(1), "Language");
    EXPECT_EQ(&source.GetText(1), &GetLanguageText(EN, 1));
    EXPECT_FALSE(source.IsItalianFrenchOrSpanish());
    EXPECT_EQ(source.GetText(659), "Wrong text!");
    // Id 700 reads empty here, as an out-of-range id does with the view source.
    EXPECT_EQ(source.GetText(700), "");
}

// Views on the user-interface thread and printouts on worker threads ask for texts while the
// setting may change; every answer is a whole text of one of the two languages.
TEST_F(TextSourceTest, ViewSourceReadsTheSettingSafelyWhileItChanges)
{
    // The changer sets stop after 2000 flips. Each reader's do-while reads at least once, even if
    // the changer has already finished.
    std::atomic<bool> stop{false};
    std::thread changer(
        [&stop]
        {
            for (int i = 0; i < 2000; ++i)
                LanguageSetting.Set(i % 2 ? DK : EN);
            stop = true;
        });

    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int r = 0; r < 3; ++r)
        readers.emplace_back(
            [&stop, &wrong]
            {
                const CInstrumentLanguage view;
                do
                {
                    // Each read must be a whole "Language" or "Sprog". A mixed or torn text counts
                    // as wrong, and the count is atomic because three readers add to it.
                    const std::string& text = view.GetText(1);
                    if (text != "Language" && text != "Sprog")
                        ++wrong;
                } while (!stop);
            });
    changer.join();
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}
} // namespace
