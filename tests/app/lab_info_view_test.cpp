// The Laboratory information view built standalone beside the Keyboard view and pressed with the
// mouse: the rows it shows, entries typed on the keyboard, Cancel dropping the edits and Done
// writing all eleven fields into the laboratory information and the user's settings file.
#include "app/KeyboardView.h"
#include "app/LabInfoView.h"
#include "foundation/SettingsCatalogue.h"
#include "tests/tools/KeyboardInput.h"
#include "tests/tools/SettingsViewFixture.h"
#include "ui/KeyboardItems.h"

#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Expected caption of each row, indexed by row number; the keyboard's title for a row is the same
// text without the colon, as the cases below check with "Clinic name" and "Zip".
const std::array<std::string, LabInfoFieldCount> Captions = {
    "Veterinarian:", "Clinic name:",  "Address 1:", "Address 2:", "City:", "State:",
    "Zip:",          "Phone number:", "Fax:",       "Email:",     "Web:"};

// Runs the laboratory information view with a real keyboard view beside it, so that pressing a row
// opens the keyboard and Done or Cancel there returns to this view.
class LabInfoViewTest : public SettingsViewFixture<CInstrumentViewLabInfo>
{
protected:
    void SetUp() override
    {
        SettingsViewFixture::SetUp();
        // Stops before building any view when the base set-up has already failed fatally.
        if (HasFatalFailure())
            return;
        // The keyboard is built before the view under test, and `keyboard` is left owning it.
        BuildBeside(keyboard, &logClient, &KeyboardViewFunctor);
        BuildView(&logClient, &LabInfoViewFunctor);
    }

    void TearDown() override
    {
        // Views are released before the shared laboratory information is cleared, so the next test
        // starts from empty fields whatever this one stored.
        ReleaseViews();
        InstrumentLaboratoryInformation.Clear();
        SettingsViewFixture::TearDown();
    }

    // The tests expect both footer buttons to leave `probe` as the current view after opening this
    // way.
    void Open() { LabInfoViewFunctor.OpenWithReturn(&SettingsViewReturnFunctor); }

    // Writes straight into the shared laboratory information, not through the view, so what the
    // view shows on opening comes only from what was stored.
    static void Store(const std::array<std::string, LabInfoFieldCount>& fields)
    {
        for (int i = 0; i < LabInfoFieldCount; ++i)
            InstrumentLaboratoryInformation.SetField(unsigned(i), fields[i]);
    }

    // Text drawn in a row's value field, which may differ from the working text: a field holding
    // "Dr. Hansen|Dr. H" is shown as "Dr. Hansen" while its working text keeps the whole string.
    std::string Shown(int row) { return view->GetUi().GetValueField(row).GetText(); }
    std::string EditorText() { return keyboard->GetKeyboard().mainEditor.edit.GetEditText(); }
    // Presses, one character at a time, the letter key whose label is that character; typing "Q1"
    // leaves "q1" in the row, as the cases below expect.
    void Type(const std::string& labels)
    {
        for (const char c : labels)
            ClickAndWait(KeyLabelled(keyboard->GetKeyboard().letterKeys, std::string(1, c)));
    }

    std::unique_ptr<CInstrumentViewKeyboard> keyboard;
};

// The first field carries two forms split by "|", and Address 2 is empty, so both the split
// display and an empty row are covered.
const std::array<std::string, LabInfoFieldCount> StoredFields = {"Dr. Hansen|Dr. H",
                                                                 "Vetcare",
                                                                 "Main St. 1",
                                                                 "",
                                                                 "Springfield",
                                                                 "IL",
                                                                 "62701",
                                                                 "555-0100",
                                                                 "555-0101",
                                                                 "desk@vetcare.example",
                                                                 "www.vetcare.example"};

TEST_F(LabInfoViewTest, OpeningShowsEveryCaptionAndTheStoredFields)
{
    Store(StoredFields);
    Open();
    ASSERT_EQ(Current(), view.get());
    EXPECT_TRUE(view->IsWindowVisible());
    EXPECT_EQ(view->GetHeader().GetTitle().GetText(), "Clinic info");
    for (int row = 0; row < LabInfoFieldCount; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_EQ(view->GetUi().GetCaptionField(row).GetText(), Captions[row]);
        EXPECT_TRUE(view->GetUi().GetFunctionButton(row).IsWindowVisible());
        // Working text holds each stored field unchanged, the two-form one included.
        EXPECT_EQ(view->GetWorkingText(row), StoredFields[row]);
        // Rows one below the other, each inside the content band.
        const RECT value = view->GetUi().GetValueField(row).GetRect();
        EXPECT_GE(value.top, ViewGrid.ContentRect.top);
        EXPECT_LE(value.bottom, ViewGrid.ContentRect.bottom);
        // Each row's top is at or below the bottom of the row before it, so no two rows overlap.
        if (row > 0)
        {
            EXPECT_GE(value.top, view->GetUi().GetValueField(row - 1).GetRect().bottom);
        }
    }
    // Two forms are shown as the first but kept whole.
    EXPECT_EQ(Shown(LAB_INFO_DOC), "Dr. Hansen");
    // The Web row has no "|", so it is shown in full.
    EXPECT_EQ(Shown(LAB_INFO_WEB), "www.vetcare.example");
    EXPECT_EQ(view->GetUi().GetButton(LABINFO_FOOTER_CANCEL).GetText(), "Cancel");
    EXPECT_EQ(view->GetUi().GetButton(LABINFO_FOOTER_DONE).GetText(), "Done");
    // Cancel stands to the left of Done.
    EXPECT_LT(view->GetUi().GetButton(LABINFO_FOOTER_CANCEL).GetRect().left,
              view->GetUi().GetButton(LABINFO_FOOTER_DONE).GetRect().left);
    SaveShot(view->GetWidget()->grab().toImage(), "lab-info");
}

TEST_F(LabInfoViewTest, AKeyboardEntryReplacesTheRowOnlyWhenConfirmed)
{
    Store(StoredFields);
    Open();
    // One row entry per case: which row, whether its value or its button is pressed, which
    // keyboard button ends the entry, and what the row shows afterwards.
    struct Case
    {
        const char* what;
        int row;
        bool valueField; // the value rather than its "<"
        bool confirm;
        // Expected header of the keyboard, the row's caption without its colon.
        const char* title;
        const char* shownAfter;
    };
    // Confirmed entries replace the row with "q1"; cancelled ones leave the stored text.
    const Case cases[] = {
        {"value, Done", LAB_INFO_NAME, true, true, "Clinic name", "q1"},
        {"button, Done", LAB_INFO_ZIP, false, true, "Zip", "q1"},
        {"value, Cancel", LAB_INFO_CITY, true, false, "City", "Springfield"},
        {"button, Cancel", LAB_INFO_WEB, false, false, "Web", "www.vetcare.example"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CUILabInfo& ui = view->GetUi();
        // The cast gives both arms of the conditional the common type CWnd&, since the value field
        // and the button are different types.
        Press(c.valueField ? static_cast<CWnd&>(ui.GetValueField(c.row)) : ui.GetFunctionButton(c.row));
        ASSERT_EQ(Current(), keyboard.get());
        EXPECT_EQ(keyboard->GetHeader().GetTitle().GetText(), c.title);
        // The keyboard opens holding the row's current text.
        EXPECT_EQ(EditorText(), StoredFields[c.row]);
        Type("Q1");
        ClickAndWait(c.confirm ? keyboard->GetKeyboard().doneButton : keyboard->GetKeyboard().cancelButton);
        ASSERT_EQ(Current(), view.get());
        EXPECT_EQ(Shown(c.row), c.shownAfter);
        EXPECT_EQ(view->GetWorkingText(c.row), c.shownAfter);
        // Nothing is stored before Done.
        EXPECT_EQ(InstrumentLaboratoryInformation.GetField(unsigned(c.row)), StoredFields[c.row]);
    }
    // The first row, untouched by the cases, still shows one form and keeps both in its working
    // text.
    EXPECT_EQ(Shown(LAB_INFO_DOC), "Dr. Hansen");
    EXPECT_EQ(view->GetWorkingText(LAB_INFO_DOC), StoredFields[LAB_INFO_DOC]);
    // No settings line is written and no change is reported before Done.
    EXPECT_TRUE(SettingsLines("settings.zel").empty());
    EXPECT_EQ(changes.count, 0);

    // A row number outside the table edits the first row. The keyboard offers only the first of
    // its two forms: a cancelled entry keeps both, a confirmed one keeps what the editor held.
    for (const bool confirm : {false, true})
    {
        // Cancel runs first, so Done starts again from the stored two-form text.
        SCOPED_TRACE(confirm ? "Done" : "Cancel");
        view->OpenEntry(LabInfoFieldCount);
        ASSERT_EQ(Current(), keyboard.get());
        EXPECT_EQ(keyboard->GetHeader().GetTitle().GetText(), "Veterinarian");
        // Only "Dr. Hansen", the first form, is put into the editor.
        EXPECT_EQ(EditorText(), "Dr. Hansen");
        ClickAndWait(confirm ? keyboard->GetKeyboard().doneButton : keyboard->GetKeyboard().cancelButton);
        ASSERT_EQ(Current(), view.get());
        // Done writes back what the editor held, so "|Dr. H" is dropped; Cancel keeps the whole
        // stored string.
        EXPECT_EQ(view->GetWorkingText(LAB_INFO_DOC), confirm ? "Dr. Hansen" : StoredFields[LAB_INFO_DOC]);
        EXPECT_EQ(Shown(LAB_INFO_DOC), "Dr. Hansen");
    }
}

TEST_F(LabInfoViewTest, CancelDropsTheEditsAndOpeningAgainShowsTheStoredFields)
{
    Store(StoredFields);
    Open();
    Press(view->GetUi().GetValueField(LAB_INFO_STATE));
    Type("Q");
    ClickAndWait(keyboard->GetKeyboard().doneButton);
    // Asserted because the Cancel check below is only meaningful after an edit took hold.
    ASSERT_EQ(Shown(LAB_INFO_STATE), "q");

    // The footer Cancel leaves the view without touching the stored State, the settings file or
    // the change count.
    Press(view->GetUi().GetButton(LABINFO_FOOTER_CANCEL));
    EXPECT_EQ(Current(), probe.get());
    EXPECT_EQ(InstrumentLaboratoryInformation.GetField(LAB_INFO_STATE), "IL");
    EXPECT_TRUE(SettingsLines("settings.zel").empty());
    EXPECT_EQ(changes.count, 0);

    // Opening again reloads from the laboratory information, so the dropped edit "q" is gone.
    Open();
    EXPECT_EQ(Shown(LAB_INFO_STATE), "IL");
    EXPECT_EQ(view->GetWorkingText(LAB_INFO_STATE), "IL");
}

TEST_F(LabInfoViewTest, DoneStoresAllElevenFieldsAndSavesThem)
{
    Store(StoredFields);
    Open();
    // Address 2 is entered through its function button; the empty field becomes "q".
    Press(view->GetUi().GetFunctionButton(LAB_INFO_ADDR2));
    Type("Q");
    ClickAndWait(keyboard->GetKeyboard().doneButton);
    Press(view->GetUi().GetButton(LABINFO_FOOTER_DONE));
    EXPECT_EQ(Current(), probe.get());

    std::array<std::string, LabInfoFieldCount> expected = StoredFields;
    expected[LAB_INFO_ADDR2] = "q";
    // Settings keys in row order; each expected line reads "key = value", and the empty fields
    // give lines such as "LabInfoAddr2 = ".
    const char* const keys[LabInfoFieldCount] = {
        "LabInfoDoc", "LabInfoName", "LabInfoAddr1", "LabInfoAddr2", "LabInfoCity", "LabInfoState",
        "LabInfoZip", "LabInfoTlf",  "LabInfoFax",   "LabInfoEmail", "LabInfoWeb"};
    std::vector<std::string> lines;
    for (int i = 0; i < LabInfoFieldCount; ++i)
    {
        EXPECT_EQ(InstrumentLaboratoryInformation.GetField(unsigned(i)), expected[i]) << i;
        lines.push_back(std::string(keys[i]) + " = " + expected[i]);
    }
    // Only the lines starting with "LabInfo" are compared, in the order they appear in the file.
    EXPECT_EQ(SettingsLinesStartingWith("settings.zel", "LabInfo"), lines);
    EXPECT_FALSE(SettingsLines("settings.lmo").empty());
    // Done reports exactly one settings change.
    EXPECT_EQ(changes.count, 1);
    // Saving must log no error entry.
    for (const RecordingLogSink::Entry& entry : log.Entries())
        EXPECT_NE(entry.type, eLogError) << entry.text;
}
} // namespace
