/*
 * Checks the helpers that turn a list index (a language, date format, species, blood typing
 * outcome or test type) into a text id, by reading each id back through GetLanguageText in a
 * chosen language. Each table-driven test pairs a helper with indexes and the expected text.
 * Expected texts are written in UTF-8 and passed through Cp before they are compared with the
 * stored table bytes. Out-of-range indexes are probed at both ends of each list and at the int
 * limits. The test-type part also checks that each type from 0 to 24 is classified exactly once as
 * recognised or not recognised.
 */
#include "texts/TextIdLists.h"
#include "texts/TextTables.h"

#include "platform/CodePage.h"

#include "tests/texts/TextTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
// Looked up in its own language, each entry is that language's name for itself: the name by
// which an analyzer of that language is recognised.
TEST(TextIdLists, EachLanguageNamesItselfInItsOwnTable)
{
    // Indexed by language number 0 to 9, so the order must follow the Language values. The last
    // two are English words because those languages read from the English table.
    const char* ownNames[10] = {"English",  "Dansk",   "Svenska", "Italiano", "Nederlands",
                                "Français", "Español", "Deutsch", "Japanese", "Chinese"};
    // The same int is cast to Language for the table and passed as a plain number to
    // GetLanguageNameTextId, so both must use one numbering.
    for (int language = 0; language < 10; ++language)
        EXPECT_EQ(GetLanguageText(Language(language), GetLanguageNameTextId(language)),
                  Cp(ownNames[language]))
            << "language " << language;
    // Another table's word for a language is not its own name.
    EXPECT_EQ(GetLanguageText(DK, GetLanguageNameTextId(SE)), "Svensk");
    // With the previous line this gives one id and two tables with two answers. The Danish table's
    // word for Swedish is "Svensk", and only the Swedish table gives "Svenska".
    EXPECT_EQ(GetLanguageText(SE, GetLanguageNameTextId(SE)), "Svenska");
}

TEST(TextIdLists, NameTheirValuesInTheAnalyzersLanguage)
{
    // One row per checked entry: the list's name for messages, the helper that maps an index to a
    // text id, the table to read in, and the expected UTF-8 text.
    struct Case
    {
        const char* list;
        int (*textId)(int);
        int language;
        int index;
        const char* utf8;
    };
    // In the feline list the outcomes repeat at different indexes: 0 and 5 both read
    // "Inconclusive", 3 and 6 "A positive", and 4 and 7 "B positive". The Danish canine entry 1
    // reads as in English while the Swedish one is translated.
    const Case cases[] = {
        {"date format", GetDateFormatNameTextId, EN, 0, "USA"},
        {"date format", GetDateFormatNameTextId, EN, 1, "Europe"},
        {"date format", GetDateFormatNameTextId, FR, 0, "SI"},
        {"date format", GetDateFormatNameTextId, FR, 1, "FR"},
        {"date format", GetDateFormatNameTextId, NL, 0, "VS"},
        {"date format", GetDateFormatNameTextId, NL, 1, "Europa"},
        {"date format description", GetDateFormatDescriptionTextId, EN, 0, "(mm/dd/yy) and AM/PM"},
        {"date format description", GetDateFormatDescriptionTextId, EN, 1, "(dd/mm/yy) and hh:mm"},
        {"species", GetSpeciesNameTextId, EN, 0, "Dog"},
        {"species", GetSpeciesNameTextId, EN, 4, "Other"},
        {"species", GetSpeciesNameTextId, DE, 1, "Katze"},
        {"species", GetSpeciesNameTextId, SP, 2, "Caballo"},
        {"species", GetSpeciesNameTextId, IT, 3, "Mucca"},
        {"canine outcome", GetBloodTypeProbTextId, EN, 0, "DEA 1 negative"},
        {"canine outcome", GetBloodTypeProbTextId, EN, 1, "Inconclusive"},
        {"canine outcome", GetBloodTypeProbTextId, EN, 2, "DEA 1 positive"},
        {"canine outcome", GetBloodTypeProbTextId, DK, 1, "Inconclusive"},
        {"canine outcome", GetBloodTypeProbTextId, SE, 1, "Ej bedömbart"},
        {"feline outcome", GetFelineABTextId, EN, 0, "Inconclusive"},
        {"feline outcome", GetFelineABTextId, EN, 1, "A negative"},
        {"feline outcome", GetFelineABTextId, EN, 2, "B negative"},
        {"feline outcome", GetFelineABTextId, EN, 3, "A positive"},
        {"feline outcome", GetFelineABTextId, EN, 4, "B positive"},
        {"feline outcome", GetFelineABTextId, EN, 5, "Inconclusive"},
        {"feline outcome", GetFelineABTextId, EN, 6, "A positive"},
        {"feline outcome", GetFelineABTextId, EN, 7, "B positive"},
        {"feline outcome", GetFelineABTextId, EN, 8, "AB positive"},
        {"feline outcome", GetFelineABTextId, SE, 8, "AB positive"},
        {"feline outcome", GetFelineABTextId, DK, 8, "AB-positiv"},
    };
    // Each row reads c.textId(c.index) in c.language. On failure it prints the list, the index and
    // the language, because several rows share one list.
    for (const Case& c : cases)
        EXPECT_EQ(GetLanguageText(Language(c.language), c.textId(c.index)), Cp(c.utf8))
            << c.list << " " << c.index << " language " << c.language;
}

TEST(TextIdLists, IndexOutsideAListGivesTheEmptyTextOrNotDefined)
{
    struct Case
    {
        const char* list;
        int (*textId)(int);
        int size;
    };
    // The sizes are the list lengths used above: 10 languages, 2 date formats, 2 descriptions, 5
    // species and 3 canine outcomes.
    const Case cases[] = {
        {"language", GetLanguageNameTextId, 10},
        {"date format", GetDateFormatNameTextId, 2},
        {"date format description", GetDateFormatDescriptionTextId, 2},
        {"species", GetSpeciesNameTextId, 5},
        {"canine outcome", GetBloodTypeProbTextId, 3},
    };
    // For each list, the index just below zero, the size itself, one past it and both int limits
    // must all give text id 0. Elsewhere text id 0 reads as the empty text.
    for (const Case& c : cases)
        for (const int index : {-1, c.size, c.size + 1, INT_MAX, INT_MIN})
            EXPECT_EQ(c.textId(index), 0) << c.list << " " << index;

    // The feline list is tested apart because it answers out-of-range indexes with id 258, whose
    // English text is "Not defined", rather than with 0. Index 9 is the first past its outcomes 0
    // to 8.
    for (const int index : {-1, 9, 100, INT_MIN})
    {
        EXPECT_EQ(GetFelineABTextId(index), 258) << index;
        EXPECT_EQ(GetLanguageText(EN, GetFelineABTextId(index)), "Not defined") << index;
    }
}

TEST(TestTypeTextIds, NameTestTypesAndTheirChannels)
{
    struct Case
    {
        int testType;
        const char* name;
        const char* channel0;
        const char* channel1;
        const char* testName0;
        eTestNameMatch match;
    };
    // Types 1 and 3 share every text but differ in how names match (EQUAL against LEADING). Type 4
    // has the same channels and is not recognised. Types 14 and 15 carry the species in their
    // first test name, while 2 and 7 use plain "Fibrinogen". Types 24, -1 and 25 read empty
    // everywhere.
    const Case cases[] = {
        {1, "PT/aPTT Combo", "PT", "aPTT", "PT", TEST_NAME_EQUAL},
        {3, "PT/aPTT Combo", "PT", "aPTT", "PT", TEST_NAME_LEADING},
        {4, "PT/aPTT Combo (QA)", "PT", "aPTT", "PT", TEST_NAME_NOT_RECOGNISED},
        {2, "Fibrinogen", "Fibrinogen", "", "Fibrinogen", TEST_NAME_LEADING},
        {7, "Equine Fibrinogen", "Fibrinogen", "", "Fibrinogen", TEST_NAME_EQUAL},
        {14, "Canine Fibrinogen", "Fibrinogen", "", "Canine Fibrinogen", TEST_NAME_LEADING},
        {15, "Equine Fibrinogen", "Fibrinogen", "", "Equine Fibrinogen", TEST_NAME_LEADING},
        {20, "DEA 1 Canine Blood Typing", "Blood type", "", "Blood type", TEST_NAME_LEADING},
        {21, "Feline Blood Typing", "Feline Blood Typing", "", "Feline Blood Typing", TEST_NAME_LEADING},
        {9, "Noise test", "Noise", "Noise", "Noise", TEST_NAME_NOT_RECOGNISED},
        {12, "Fibrinogen Calibration", "", "", "", TEST_NAME_NOT_RECOGNISED},
        {24, "", "", "", "", TEST_NAME_NOT_RECOGNISED},
        {-1, "", "", "", "", TEST_NAME_NOT_RECOGNISED},
        {25, "", "", "", "", TEST_NAME_NOT_RECOGNISED},
    };
    for (const Case& c : cases)
    {
        // Bound by reference, so GetTestTypeTextIds hands back an entry even for -1 and 25, whose
        // ids all read as the empty text.
        const CTestTypeTextIds& ids = GetTestTypeTextIds(c.testType);
        SCOPED_TRACE("test type " + std::to_string(c.testType));
        // Channel ids are compared as read in English, so an empty channel (for example the second
        // channel of a single-channel test) shows up as "".
        EXPECT_EQ(GetLanguageText(EN, ids.nameTextId), c.name);
        EXPECT_EQ(GetLanguageText(EN, ids.channelNameTextIds[0]), c.channel0);
        EXPECT_EQ(GetLanguageText(EN, ids.channelNameTextIds[1]), c.channel1);
        EXPECT_EQ(GetLanguageText(EN, ids.testNameTextIds[0]), c.testName0);
        EXPECT_EQ(ids.match, c.match);
    }

    // Only the test types an analyzer's test names can select are recognised.
    struct Recognition
    {
        std::vector<int> testTypes;
        bool recognised;
        const char* why;
    };
    // Each group lists test types with one verdict and the reason for it. The group texts only
    // label failure messages.
    const Recognition recognitions[] = {
        {{1, 3}, true, "the PT/aPTT cartridges send PT and aPTT"},
        {{2, 7, 8, 14, 15, 19}, true, "the fibrinogen tests send their test names"},
        {{5, 20}, true, "the canine blood typing sends its test name"},
        {{17, 18, 21}, true, "the feline blood typings send their test names"},
        {{4, 6}, false, "quality-control runs are never results of their own"},
        {{9}, false, "the noise test is no result"},
        {{10, 11, 12, 13, 16}, false, "calibrations are never results"},
        {{0, 22, 23, 24}, false, "no test type"},
    };
    // The check after the loops needs each type from 0 to 24 in exactly one group. A test type
    // added to the lists therefore has to be placed in one group here.
    int seen[25] = {};
    for (const Recognition& r : recognitions)
        for (const int testType : r.testTypes)
        {
            const CTestTypeTextIds& ids = GetTestTypeTextIds(testType);
            EXPECT_EQ(ids.match != TEST_NAME_NOT_RECOGNISED, r.recognised)
                << r.why << " (test type " << testType << ")";
            // A recognised type must name at least one test, because a first test-name id of 0
            // reads as the empty text.
            if (r.recognised)
            {
                EXPECT_NE(ids.testNameTextIds[0], 0) << r.why << " (test type " << testType << ")";
            }
            ++seen[testType];
        }
    // Catches a type listed twice or left out of the groups above.
    for (int testType = 0; testType < 25; ++testType)
        EXPECT_EQ(seen[testType], 1) << "test type " << testType << " is named once above";
    // The test names are in the analyzer's language.
    EXPECT_EQ(GetLanguageText(FR, GetTestTypeTextIds(15).testNameTextIds[0]), Cp("Fibrinogène Équin"));
}
} // namespace
