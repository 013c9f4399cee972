/*
 * Checks how CInstrumentLanguage puts language texts into fields. ApplyText looks up a text id in
 * the current LanguageSetting, passes a copy through an optional formatter and hands it to the
 * field's SetText. RegisterTextField appends entries to TextFieldRegistry. ReTextAllFields first
 * calls the current font recreator, then applies each entry in registration order, reaching
 * entries added during the walk and skipping fields ended during it. Fake fields and fonts write
 * into one shared log, so each test can compare the exact order of events.
 */
#include "texts/ReTexting.h"

#include "texts/TextTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// What happened, in order, across fields and fonts.
using EventLog = std::vector<std::string>;

// Shows whatever text it gets and logs "name=text", so the order across fields can be checked.
class CFakeField : public CTextFieldBase
{
public:
    CFakeField(std::string name, EventLog& log) : name(std::move(name)), log(log) {}

    int SetText(std::string text) override
    {
        shown = text;
        log.push_back(name + "=" + text);
        return 1;
    }

    const std::string name;
    EventLog& log;
    // Starts with a marker that differs from the empty string, so an untouched field can be told
    // apart from one given empty text.
    std::string shown = "(never set)";
};

class CFakeFonts : public CFontRecreator
{
public:
    explicit CFakeFonts(EventLog& log) : log(log) {}
    // Logs "fonts", which the tests expect as the first event of a re-text.
    void RecreateAll() override { log.push_back("fonts"); }

    EventLog& log;
};

// Records what it is handed and marks the text, so the test sees the formatter's edit arrive.
class CRecordingFormatter : public CInstrumentLanguage::CFormatText
{
public:
    // Wraps the text in brackets, so a field showing "[Taal]" proves the edited copy arrived.
    void Format(CTextFieldBase* field, int textId, std::string& text, CInstrumentLanguage* language) override
    {
        seenField = field;
        seenTextId = textId;
        seenLanguage = language;
        text = "[" + text + "]";
    }

    CTextFieldBase* seenField = nullptr;
    // A value no test uses as an id, so a missed call shows.
    int seenTextId = -12345;
    CInstrumentLanguage* seenLanguage = nullptr;
};

// Registry entries are compared as integers, so ended objects are never touched.
std::uintptr_t Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// True if any entry still names the address as its field or as its formatter.
bool RegistryHolds(std::uintptr_t address)
{
    for (std::size_t i = 0; i < TextFieldRegistry.GetCount(); ++i)
    {
        const auto& entry = TextFieldRegistry.GetAt(i);
        if (Address(entry.field) == address || Address(entry.formatter) == address)
            return true;
    }
    return false;
}

// Every test's fields are locals, so the registry is empty again when each test ends; the
// Language setting is left at EN.
class ReTextingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LanguageSetting.Set(EN);
        // Tests rely on their locals having left the registry; a leftover entry would break the
        // registration-order expectations.
        ASSERT_EQ(TextFieldRegistry.GetCount(), 0u) << "an earlier test left entries of ended fields";
        // A font recreator still current from an earlier test would add a "fonts" event to logs
        // that expect none.
        ASSERT_EQ(CurrentFontRecreator.load(), nullptr);
    }
    void TearDown() override { LanguageSetting.Set(EN); }

    void Register(CTextFieldBase* field, int textId, CInstrumentLanguage::CFormatText* formatter = nullptr)
    {
        CInstrumentLanguage::RegisterTextField(
            CInstrumentLanguage::CTextFieldLanguageId(field, textId, formatter));
    }

    EventLog log;
    CInstrumentLanguage view;
};

TEST_F(ReTextingTest, ApplyTextShowsTheTextPassedThroughTheFormatter)
{
    CInstrumentLanguage::CColonAdder colon;
    struct Case
    {
        int language;
        int textId;
        CInstrumentLanguage::CFormatText* formatter;
        const char* shown;
    };
    // Ids 0, 577 and -1 give empty text, and the colon adder leaves an empty text empty; otherwise
    // the colon follows the looked-up text.
    const Case cases[] = {
        {EN, 1, nullptr, "Language"}, {DK, 1, nullptr, "Sprog"},
        {EN, 1, &colon, "Language:"}, {DE, 1, &colon, "Sprache:"},
        {EN, 0, &colon, ""},          {EN, 577, &colon, ""},
        {EN, -1, nullptr, ""},        {EN, 659, &colon, "Wrong text!:"},
    };
    for (const Case& c : cases)
    {
        // Each case sets its own language and uses a fresh field, so no case sees another case's
        // text.
        LanguageSetting.Set(static_cast<eInstrumentLanguage>(c.language));
        CFakeField field("f", log);
        view.ApplyText(&field, c.textId, c.formatter);
        EXPECT_EQ(field.shown, c.shown) << "language " << c.language << ", id " << c.textId;
    }
    // ApplyText alone never registers the field.
    EXPECT_EQ(TextFieldRegistry.GetCount(), 0u) << "applying a text does not register the field";
}

TEST_F(ReTextingTest, FormatterGetsTheFieldIdAndSourceAndItsEditReachesTheField)
{
    CFakeField field("f", log);
    CRecordingFormatter formatter;
    LanguageSetting.Set(NL);
    view.ApplyText(&field, 1, &formatter);
    EXPECT_EQ(formatter.seenField, &field);
    EXPECT_EQ(formatter.seenTextId, 1);
    EXPECT_EQ(formatter.seenLanguage, &view);
    EXPECT_EQ(field.shown, "[Taal]");
    EXPECT_EQ(GetLanguageText(NL, 1), "Taal") << "the formatter edits a copy, never the table";
}

TEST_F(ReTextingTest, ReTextAllFieldsRecreatesFontsThenAppliesEveryEntryInRegistrationOrder)
{
    CFakeFonts fonts(log);
    CInstrumentLanguage::CColonAdder colon;
    CFakeField title("title", log), twice("twice", log), moved("moved", log), odd("odd", log);

    Register(&title, 1, &colon);
    Register(&twice, 1);
    Register(&moved, 85);
    Register(&odd, -1, &colon);
    // Both entries for this field are kept and applied in turn, so the field ends up showing the
    // later id's text.
    Register(&twice, 89); // the later entry of the same field is the one that stays
    EXPECT_EQ(TextFieldRegistry.GetCount(), 5u);

    // Shown with another id without registering again: re-texting brings the registered id back.
    view.ApplyText(&moved, 1);
    log.clear();

    LanguageSetting.Set(DE);
    CInstrumentLanguage otherView; // any view re-texts every entry
    otherView.ReTextAllFields();

    // Fonts come first. "odd", with id -1 and the colon, gets empty text, and "moved" gets its
    // registered id 85 back.
    const EventLog expected = {"fonts",         "title=Sprache:",
                               "twice=Sprache", "moved=" + GetLanguageText(DE, 85),
                               "odd=",          "twice=" + GetLanguageText(DE, 89)};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(twice.shown, GetLanguageText(DE, 89));
    EXPECT_NE(twice.shown, GetLanguageText(DE, 1));
}

TEST_F(ReTextingTest, EmptyRegistryStillRecreatesFontsAndNoRecreatorStillReTexts)
{
    {
        CFakeFonts fonts(log);
        view.ReTextAllFields();
        EXPECT_EQ(log, EventLog{"fonts"});
    }
    ASSERT_EQ(CurrentFontRecreator.load(), nullptr) << "an ended collection is no longer called";

    log.clear();
    CFakeField field("f", log);
    Register(&field, 1);
    LanguageSetting.Set(SP);
    // With no recreator, re-texting still applies the entry, and no "fonts" event appears.
    view.ReTextAllFields();
    EXPECT_EQ(log, EventLog{"f=Idioma"});
}

TEST_F(ReTextingTest, OnlyTheFirstFontRecreatorIsCurrentUntilItEnds)
{
    EventLog firstLog, secondLog;
    auto first = std::make_unique<CFakeFonts>(firstLog);
    CFakeFonts second(secondLog);
    // Constructing a recreator makes it current only when no other recreator is current.
    EXPECT_EQ(CurrentFontRecreator.load(), first.get());

    view.ReTextAllFields();
    EXPECT_EQ(firstLog.size(), 1u);
    EXPECT_TRUE(secondLog.empty());

    first.reset();
    EXPECT_EQ(CurrentFontRecreator.load(), nullptr) << "the second never became current";
    view.ReTextAllFields();
    // The second recreator, though still alive, is never called.
    EXPECT_TRUE(secondLog.empty());
}

TEST_F(ReTextingTest, EndedFieldsAndFormattersLeaveTheRegistry)
{
    CFakeField stays("stays", log);
    auto ends = std::make_unique<CFakeField>("ends", log);
    auto formatter = std::make_unique<CRecordingFormatter>();
    CFakeField formatted("formatted", log);

    Register(ends.get(), 1);
    Register(&stays, 1);
    Register(ends.get(), 2);
    Register(&formatted, 1, formatter.get());
    Register(&formatted, 85);

    const std::uintptr_t endedField = Address(ends.get());
    const std::uintptr_t endedFormatter = Address(formatter.get());
    ends.reset();
    formatter.reset();
    // Of the five entries, two remain: "stays", and "formatted" with id 85. The entry that names
    // the ended formatter is dropped whole.
    EXPECT_EQ(TextFieldRegistry.GetCount(), 2u);
    EXPECT_FALSE(RegistryHolds(endedField));
    EXPECT_FALSE(RegistryHolds(endedFormatter));

    log.clear();
    LanguageSetting.Set(DK);
    view.ReTextAllFields();
    EXPECT_EQ(log, (EventLog{"stays=Sprog", "formatted=" + GetLanguageText(DK, 85)}));
}

// A field whose text change ends another field (a panel closing a child, say): the ended field's
// entry must be gone before the walk reaches it.
TEST_F(ReTextingTest, FieldEndedDuringReTextingIsNotReached)
{
    struct CClosingField : CFakeField
    {
        using CFakeField::CFakeField;
        int SetText(std::string text) override
        {
            // The child ends before the parent's text is set, so its entry must leave the registry
            // during the walk.
            child.reset();
            return CFakeField::SetText(std::move(text));
        }
        std::unique_ptr<CFakeField> child;
    };

    CClosingField parent("parent", log);
    parent.child = std::make_unique<CFakeField>("child", log);
    CFakeField last("last", log);
    Register(&parent, 1);
    Register(parent.child.get(), 1);
    Register(&last, 1);

    view.ReTextAllFields();
    // The child's entry is skipped; only the entries for parent and last remain.
    EXPECT_EQ(log, (EventLog{"parent=Language", "last=Language"}));
    EXPECT_EQ(TextFieldRegistry.GetCount(), 2u);
}

// A field that registers another while it is re-texted grows the registry under the walk.
TEST_F(ReTextingTest, FieldRegisteredDuringReTextingIsReTextedToo)
{
    struct CGrowingField : CFakeField
    {
        using CFakeField::CFakeField;
        int SetText(std::string text) override
        {
            if (!child)
            {
                child = std::make_unique<CFakeField>("child", log);
                // Enough entries to make the registry move its storage.
                for (int i = 0; i < 64; ++i)
                    CInstrumentLanguage::RegisterTextField(
                        CInstrumentLanguage::CTextFieldLanguageId(child.get(), 2));
            }
            return CFakeField::SetText(std::move(text));
        }
        std::unique_ptr<CFakeField> child;
    };

    CGrowingField parent("parent", log);
    Register(&parent, 1);
    view.ReTextAllFields();
    // One parent event plus 64 child events, so each entry added during the walk is re-texted in
    // that same walk.
    ASSERT_EQ(log.size(), 65u);
    EXPECT_EQ(log.front(), "parent=Language");
    EXPECT_EQ(log.back(), "child=" + GetLanguageText(EN, 2));
}

TEST_F(ReTextingTest, KeyboardFindsTheFirstEntryOfAFieldAndAppliesIt)
{
    CFakeField space("space", log), other("other", log), unregistered("unregistered", log);
    CInstrumentLanguage::CColonAdder colon;
    Register(&other, 2);
    Register(&space, 1, &colon);
    Register(&space, 85);

    // A field with no entry gives no value.
    EXPECT_FALSE(TextFieldRegistry.FindFirst(&unregistered).has_value());
    const auto entry = TextFieldRegistry.FindFirst(&space);
    ASSERT_TRUE(entry.has_value());
    // This is the first of space's two entries, the one with the colon, not the later id 85.
    EXPECT_EQ(entry->textId, 1);
    EXPECT_EQ(entry->formatter, &colon);

    space.SetText(""); // the relabelling emptied the caption
    LanguageSetting.Set(FR);
    // Applying the found entry uses the current language, FR, together with the entry's formatter.
    view.ApplyText(*entry);
    EXPECT_EQ(space.shown, "Langue:");
}
} // namespace
