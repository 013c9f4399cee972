// The Language view built standalone and pressed with the mouse: where the languages stand, what
// Done and Cancel store and whom they tell, and the keyboard layout that follows the language.
#include "app/LanguageView.h"
#include "foundation/SettingsCatalogue.h"
#include "foundation/SettingsCollection.h"
#include "platform/KeyboardLayout.h"
#include "tests/tools/KeyboardInput.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/ViewTestFixture.h"
#include "tests/tools/WidgetInput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Counts each OnSettingsChanged call; loads are ignored.
class CountingCallBack : public CInstrumentSettingsChangedCallBack
{
public:
    void OnSettingsLoaded() override {}
    void OnSettingsChanged() override { ++count; }
    int count = 0;
};

// An edition that offers every language up to Spanish, German not.
class CSevenLanguagesView : public CInstrumentViewLanguage
{
public:
    using CInstrumentViewLanguage::CInstrumentViewLanguage;

protected:
    // Offers only the languages before DE in the enumeration, which the test below lays out as
    // seven.
    bool IsLanguageOffered(int language) override { return language < DE; }
};

// Returns the layout activations made after the first `before` ones; `before` must not exceed the
// current count.
std::vector<std::string> ActivationsSince(std::size_t before)
{
    const std::vector<std::string> all = GetKeyboardLayoutActivations();
    return {all.begin() + long(before), all.end()};
}

class LanguageViewTest : public ViewTestFixture<CInstrumentViewLanguage, TempDrivesTest>
{
protected:
    void SetUp() override
    {
        ViewTestFixture::SetUp();
        if (HasFatalFailure())
            return;
        BuildStandIn(HomeViewFunctor);
    }

    void TearDown() override
    {
        ReleaseViews();
        // Puts English back and retexts every field only when a test changed the language, so
        // later tests see English texts.
        if (LanguageSetting.Get() != EN)
        {
            LanguageSetting.SetValue(EN);
            CInstrumentLanguage().ReTextAllFields();
        }
        ViewTestFixture::TearDown();
    }

    template <class View = CInstrumentViewLanguage> void Build()
    {
        // Counted before the view is built, so activations made by building, opening and pressing
        // all show in ActivationsSince.
        activationsBefore = GetKeyboardLayoutActivations().size();
        BuildView<View>(&logClient, &LanguageViewFunctor);
    }

    static CInstrumentViewInterface* Current() { return CViewSwitcher::Instance().GetCurrent(); }
    void Open() { LanguageViewFunctor.OpenWithReturn(&HomeViewFunctor); }
    // A language that is not laid out has an all-zero rectangle.
    RECT Label(int language) { return view->GetUi().labels[language].GetRect(); }
    RECT Button(int language) { return view->GetUi().buttons[language].GetRect(); }
    // Whole settings file as raw bytes, line ends included; empty when the file cannot be opened.
    std::string SettingsFile() const
    {
        std::ifstream in(OnDrive("settings.zel"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    RecordingLogSink log;
    CLogClient logClient{LisLogModule};
    std::size_t activationsBefore = 0;
};

// At 800 x 600 the content runs from x 20 to 780 and the languages' band from y 91 to 509. Only a
// row's first language has a blank before it; each has one after its button.
TEST_F(LanguageViewTest, EightLanguagesStandInTwoColumnsOfFiveRows)
{
    Build();
    Open();
    EXPECT_EQ(view->GetHeader().GetTitle().GetText(), "Language");
    const char* names[] = {"English", "Danish", "Swedish", "Italian", "Dutch", "French", "Spanish", "German"};
    for (int language = EN; language <= DE; ++language)
    {
        SCOPED_TRACE(names[language]);
        EXPECT_EQ(view->GetUi().labels[language].GetText(), names[language]);
        // Two languages per row of height 83: Dutch, index 4, is in row 2, so top = 91 + 166 =
        // 257; the fifth row ends at 91 + 415 = 506, inside the band.
        const int top = 91 + 83 * (language / 2);
        const bool left = language % 2 == 0;
        // Left labels span x 69 to 297 and right ones 400 to 628; each button follows its label 53
        // wide and 5 in from the row's top and bottom.
        EXPECT_EQ(Label(language), (left ? RECT{69, top, 297, top + 83} : RECT{400, top, 628, top + 83}));
        EXPECT_EQ(Button(language),
                  (left ? RECT{297, top + 5, 350, top + 78} : RECT{628, top + 5, 681, top + 78}));
    }
    // JP and CH are not laid out at all.
    for (int language : {JP, CH})
    {
        EXPECT_EQ(Label(language), RECT{}) << language;
        EXPECT_EQ(Button(language), RECT{}) << language;
    }
    // The current language's button is the one disabled.
    for (int language = EN; language <= CH; ++language)
        EXPECT_EQ(view->GetUi().buttons[language].IsDisabled(), language == EN) << language;
    SaveShot(view->GetWidget()->grab().toImage(), "language-view");
}

TEST_F(LanguageViewTest, SevenLanguagesStandInOneColumnOfEightRows)
{
    Build<CSevenLanguagesView>();
    Open();
    for (int language = EN; language < DE; ++language)
    {
        SCOPED_TRACE(language);
        // Rows of 52: Spanish, index 6, starts at 91 + 312 = 403; the button spans x 574 to 681, 8
        // in from the top and bottom.
        const int top = 91 + 52 * language;
        EXPECT_EQ(Label(language), (RECT{118, top, 574, top + 52}));
        EXPECT_EQ(Button(language), (RECT{574, top + 8, 681, top + 44}));
    }
    for (int language : {DE, JP, CH})
        EXPECT_EQ(Label(language), RECT{}) << language;
}

TEST_F(LanguageViewTest, DoneWithoutAChangeStoresNothingAndTellsNobody)
{
    Build();
    CountingCallBack listener;
    Open();
    // A choice made and taken back.
    ClickAndWait(view->GetUi().buttons[FR]);
    // Pressing a language changes only the selection until Done.
    EXPECT_EQ(view->GetSelectedLanguage(), FR);
    ClickAndWait(view->GetUi().buttons[EN]);
    ClickAndWait(view->GetUi().doneButton);
    EXPECT_EQ(Current(), probe.get());
    EXPECT_EQ(LanguageSetting.Get(), EN);
    EXPECT_EQ(listener.count, 0);
    // No settings file is made when the language is unchanged.
    EXPECT_FALSE(std::filesystem::exists(OnDrive("settings.zel")));
    // A single layout activation since the build.
    EXPECT_EQ(ActivationsSince(activationsBefore), std::vector<std::string>{"00000409"});

    // Cancel drops a choice.
    Open();
    // German chosen, then dropped by Cancel: the selection goes back to English and nothing is
    // reported.
    ClickAndWait(view->GetUi().buttons[DE]);
    ClickAndWait(view->GetUi().cancelButton);
    EXPECT_EQ(Current(), probe.get());
    EXPECT_EQ(view->GetSelectedLanguage(), EN);
    EXPECT_EQ(LanguageSetting.Get(), EN);
    EXPECT_EQ(listener.count, 0);
}

TEST_F(LanguageViewTest, DoneWithGermanStoresItRetextsAndActivatesTheGermanLayout)
{
    Build();
    CountingCallBack listener;
    Open();
    ClickAndWait(view->GetUi().buttons[DE]);
    // The chosen language's button is disabled and English's is enabled again.
    EXPECT_TRUE(view->GetUi().buttons[DE].IsDisabled());
    EXPECT_FALSE(view->GetUi().buttons[EN].IsDisabled());
    ClickAndWait(view->GetUi().doneButton);

    EXPECT_EQ(Current(), probe.get());
    EXPECT_EQ(LanguageSetting.Get(), DE);
    // Stored as a CRLF-ended line in the settings file.
    EXPECT_NE(SettingsFile().find("Language = DE\r\n"), std::string::npos) << SettingsFile();
    EXPECT_EQ(listener.count, 1);
    // The open view is retexted into German on Done.
    EXPECT_EQ(view->GetHeader().GetTitle().GetText(), "Sprache");
    EXPECT_EQ(view->GetUi().labels[EN].GetText(), "Englisch");
    EXPECT_EQ(view->GetUi().labels[DE].GetText(), "Deutsch");
    // The activation made before Done, then the German layout, which stays the active one.
    EXPECT_EQ(ActivationsSince(activationsBefore), (std::vector<std::string>{"00000409", "00000407"}));
    EXPECT_EQ(GetActiveKeyboardLayout(), "00000407");
    EXPECT_TRUE(log.TextsStartingWith(eLogError, LisLogModule, "").empty());
}

TEST_F(LanguageViewTest, AFailedSaveIsLoggedAndTheLanguageStillFollows)
{
    Build();
    // A folder where the settings file belongs: it cannot be written.
    std::filesystem::create_directories(OnDrive("settings.zel.tmp"));
    Open();
    ClickAndWait(view->GetUi().buttons[FR]);
    ClickAndWait(view->GetUi().doneButton);
    // The failed write is logged exactly once, yet the new language and its layout still take
    // effect.
    EXPECT_EQ(log.Count(eLogError, LisLogModule, "Could not save language settings!"), 1);
    EXPECT_EQ(LanguageSetting.Get(), FR);
    EXPECT_EQ(GetActiveKeyboardLayout(), "0000040C");
}

TEST_F(LanguageViewTest, AChangeMadeElsewhereIsFollowedOnce)
{
    Build();
    struct Case
    {
        eInstrumentLanguage language;
        std::vector<std::string> activated;
        const char* title;
    };
    // Cases run in order, each starting from the setting the last one left: repeating SE activates
    // nothing, and JP activates the same layout and shows the same title as EN.
    const Case cases[] = {
        {SE, {"0000041D"}, "Spr\xE5k"},
        {SE, {}, "Spr\xE5k"}, // unchanged: nothing happens
        {JP, {"00000409"}, "Language"},
        {EN, {"00000409"}, "Language"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.language);
        const std::size_t before = GetKeyboardLayoutActivations().size();
        LanguageSetting.SetValue(c.language);
        // Tells every registered listener, the view among them, of a language set outside the
        // view.
        InstrumentSettingsChangedCollection.NotifyAll();
        EXPECT_EQ(ActivationsSince(before), c.activated);
        EXPECT_EQ(view->GetSelectedLanguage(), c.language);
        EXPECT_EQ(view->GetHeader().GetTitle().GetText(), c.title);
    }

    const std::size_t before = GetKeyboardLayoutActivations().size();
    // 10 is not a known language: no layout is activated and one internal error is logged.
    view->LoadKeyboardLayoutOfLanguage(10);
    EXPECT_EQ(GetKeyboardLayoutActivations().size(), before);
    EXPECT_EQ(log.Count(eLogInternalError, LisLogModule, "Unknown language!"), 1);
}
} // namespace
