// The Region view built standalone and pressed with the mouse: the two formats it offers, the one
// disabled choice, Cancel keeping the setting, Done storing and saving it, and a save that fails.
#include "app/RegionView.h"
#include "foundation/SettingsCatalogue.h"
#include "tests/tools/SettingsViewFixture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Log text that SaveErrors counts; the failing-save test also requires exactly one entry with this
// text and id 0.
const std::string SaveFailedText = "Could not save regional settings!";

// Builds the Region view once per test; each test then opens it with a chosen stored format and
// presses its buttons.
class RegionViewTest : public SettingsViewFixture<CInstrumentViewRegion>
{
protected:
    void SetUp() override
    {
        SettingsViewFixture::SetUp();
        // ASSERT failures in the base SetUp only leave that function, so this return keeps
        // BuildView from running on a fixture that already failed.
        if (HasFatalFailure())
            return;
        BuildView(&logClient, &RegionViewFunctor);
    }

    // The setting is written before opening, so the view starts from it; later tests show each
    // opening reads the setting again.
    void Open(eInstrumentDateFormat stored)
    {
        DateFormatSetting.Set(stored);
        RegionViewFunctor.OpenWithReturn(&SettingsViewReturnFunctor);
    }

    // The format value is used directly as the index into choiceButtons, as the layout loop does
    // with k below RegionFormatCount.
    CFunctionBtn& Choice(eInstrumentDateFormat format) { return view->GetUi().choiceButtons[format]; }

    // Which choices can be pressed, US first.
    std::vector<bool> Pressable()
    {
        // With US stored this gives {false, true}; with EU stored, {true, false}.
        return {!Choice(DATE_FORMAT_US).IsDisabled(), !Choice(DATE_FORMAT_EU).IsDisabled()};
    }

    int SaveErrors() const { return log.Count(eLogError, "LIS", SaveFailedText); }
};

TEST_F(RegionViewTest, ShowsBothFormatsWithOnlyTheStoredOneDisabled)
{
    // The same view is opened twice in a row, so the second opening must drop what the first
    // showed and follow the new setting.
    for (const eInstrumentDateFormat stored : {DATE_FORMAT_US, DATE_FORMAT_EU})
    {
        SCOPED_TRACE(stored);
        Open(stored);
        ASSERT_EQ(Current(), view.get());
        EXPECT_TRUE(view->IsWindowVisible());
        EXPECT_EQ(view->GetSelectedFormat(), stored);
        EXPECT_EQ(Pressable(), (std::vector<bool>{stored != DATE_FORMAT_US, stored != DATE_FORMAT_EU}));
    }

    CUIRegion& ui = view->GetUi();
    EXPECT_EQ(view->GetHeader().GetTitle().GetText(), "US/Europe format");
    EXPECT_EQ(ui.names[DATE_FORMAT_US].GetText(), "USA");
    EXPECT_EQ(ui.descriptions[DATE_FORMAT_US].GetText(), "(mm/dd/yy) and AM/PM");
    EXPECT_EQ(ui.names[DATE_FORMAT_EU].GetText(), "Europe");
    EXPECT_EQ(ui.descriptions[DATE_FORMAT_EU].GetText(), "(dd/mm/yy) and hh:mm");
    EXPECT_EQ(ui.cancelButton.GetText(), "Cancel");
    EXPECT_EQ(ui.doneButton.GetText(), "Done");
    // Both rows share one layout: each name sits directly above its description, with the choice
    // button on its right at the same top.
    for (int k = 0; k < RegionFormatCount; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(ui.choiceButtons[k].GetText(), "<");
        // The description under the name, the choice beside the name, all inside the content.
        const RECT name = ui.names[k].GetRect();
        const RECT description = ui.descriptions[k].GetRect();
        const RECT choice = ui.choiceButtons[k].GetRect();
        EXPECT_EQ(description.top, name.bottom);
        EXPECT_EQ(choice.left, name.right);
        EXPECT_EQ(choice.top, name.top);
        EXPECT_GT(RectWidth(name), 0);
        EXPECT_GT(RectHeight(choice), 0);
        EXPECT_LE(description.bottom, ViewGrid.ContentRect.bottom);
        EXPECT_GE(name.top, ViewGrid.ContentRect.top);
    }
    // The EU row starts below the US description, so the two rows never overlap.
    EXPECT_GT(ui.names[DATE_FORMAT_EU].GetRect().top, ui.descriptions[DATE_FORMAT_US].GetRect().bottom);
    EXPECT_LT(ui.cancelButton.GetRect().right, ui.doneButton.GetRect().left);
    EXPECT_GE(ui.cancelButton.GetRect().top, ViewGrid.FooterRect.top);
    SaveShot(view->GetWidget()->grab().toImage(), "region");
}

TEST_F(RegionViewTest, ChoosingSwapsTheDisabledChoiceAndCancelKeepsTheSetting)
{
    Open(DATE_FORMAT_US);
    // The disabled choice takes no press.
    Press(Choice(DATE_FORMAT_US));
    EXPECT_EQ(Pressable(), (std::vector<bool>{false, true}));

    Press(Choice(DATE_FORMAT_EU));
    EXPECT_EQ(view->GetSelectedFormat(), DATE_FORMAT_EU);
    EXPECT_EQ(Pressable(), (std::vector<bool>{true, false}));
    // US then EU must end with EU disabled again, so the swap works in both directions.
    Press(Choice(DATE_FORMAT_US));
    Press(Choice(DATE_FORMAT_EU));
    EXPECT_EQ(Pressable(), (std::vector<bool>{true, false}));

    // Cancel returns to the probe view and must leave the setting, settings.zel and the change
    // count untouched.
    Press(view->GetUi().cancelButton);
    EXPECT_EQ(Current(), probe.get());
    EXPECT_EQ(DateFormatSetting.Get(), DATE_FORMAT_US);
    EXPECT_TRUE(SettingsLines("settings.zel").empty());
    EXPECT_EQ(changes.count, 0);

    // The next opening starts from the setting again.
    RegionViewFunctor.OpenWithReturn(&SettingsViewReturnFunctor);
    EXPECT_EQ(view->GetSelectedFormat(), DATE_FORMAT_US);
    EXPECT_EQ(Pressable(), (std::vector<bool>{false, true}));
}

TEST_F(RegionViewTest, DoneStoresAndSavesAChangedFormatOnly)
{
    Open(DATE_FORMAT_US);
    // Done with the stored format unchanged still returns, but writes no file and sends no change.
    Press(view->GetUi().doneButton);
    EXPECT_EQ(Current(), probe.get());
    EXPECT_EQ(DateFormatSetting.Get(), DATE_FORMAT_US);
    EXPECT_TRUE(SettingsLines("settings.zel").empty()) << "nothing changed, nothing saved";
    EXPECT_EQ(changes.count, 0);

    RegionViewFunctor.OpenWithReturn(&SettingsViewReturnFunctor);
    Press(Choice(DATE_FORMAT_EU));
    Press(view->GetUi().doneButton);
    EXPECT_EQ(Current(), probe.get());
    EXPECT_EQ(DateFormatSetting.Get(), DATE_FORMAT_EU);
    // Only the DateFormat line is checked here; the instrument's file settings.lmo must be written
    // too.
    EXPECT_EQ(SettingsLinesStartingWith("settings.zel", "DateFormat "),
              std::vector<std::string>{"DateFormat = EU"});
    EXPECT_FALSE(SettingsLines("settings.lmo").empty());
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(SaveErrors(), 0);
}

TEST_F(RegionViewTest, ASaveThatFailsIsLoggedAndTheNewFormatStaysInForce)
{
    const std::string old = "DateFormat = US\r\n";
    // The file is seeded with US, so after the failed save it can be checked for its old content.
    WriteFile("settings.zel", old);
    // The user's file cannot be written; the instrument's can.
    std::filesystem::create_directories(OnDrive("settings.zel.tmp"));

    Open(DATE_FORMAT_US);
    Press(Choice(DATE_FORMAT_EU));
    Press(view->GetUi().doneButton);

    EXPECT_EQ(SaveErrors(), 1);
    const std::vector<RecordingLogSink::Entry> entries = log.Entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const RecordingLogSink::Entry& entry)
                            { return entry.text == SaveFailedText && entry.id == 0; }),
              1);
    // The failed save still leaves EU in force with one change sent, while settings.zel keeps its
    // US line.
    EXPECT_EQ(DateFormatSetting.Get(), DATE_FORMAT_EU);
    EXPECT_EQ(SettingsLines("settings.zel"), std::vector<std::string>{"DateFormat = US"});
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(Current(), probe.get());

    // Opened again, the view shows the format in force.
    RegionViewFunctor.OpenWithReturn(&SettingsViewReturnFunctor);
    // The view opens from the setting in force, EU, so EU is the disabled choice.
    EXPECT_EQ(Pressable(), (std::vector<bool>{true, false}));
}
} // namespace
