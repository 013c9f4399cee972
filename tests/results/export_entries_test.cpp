/*
 * Tests the export entry classes and their informer. Each entry kind reports its kind and
 * connection id. Its clone is a new object of the same dynamic type that keeps its own copy of
 * every text, so later changes, Clear or a new Set on the source leave it alone. The informer
 * hands each attached observer the published entry by reference. Keeper shows the use the tests
 * rely on: take a clone during OnEntry, since the publisher clears or discards the entry right
 * after. The last test runs filling, publishing and reading on two threads.
 */
#include "results/ExportEntries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace
{
// Keeps clones, as the History view does.
class Keeper : public CObserverZelHistoryFileEntry
{
public:
    // Default-built, it listens to the process-wide informer, as the singleton test shows; either
    // constructor attaches at once.
    Keeper() { Attach(); }
    explicit Keeper(CInformerZelLisExportDataEntry* informer) : CObserverZelHistoryFileEntry(informer)
    {
        Attach();
    }
    // Detaching here stops informing a Keeper once it is destroyed, which the scoped Keeper named
    // gone relies on.
    ~Keeper() override { Detach(); }

    // The reference lives only during the call. seen keeps its address for identity checks and is
    // never read through, while copies owns clones that outlast the entry.
    void OnEntry(const CZelLisExportEntryTypeBase& entry) override
    {
        seen.push_back(&entry);
        copies.push_back(entry.Clone());
    }

    std::vector<const CZelLisExportEntryTypeBase*> seen;
    std::vector<std::unique_ptr<CZelLisExportEntryTypeBase>> copies;
};

// Field n gets prefix plus n, so a mixed-up field index shows in a compare.
void FillLabInfo(CLaboratoryInformation& info, const std::string& prefix)
{
    for (unsigned int n = 0; n < LabInfoFieldCount; ++n)
        info.SetField(n, prefix + std::to_string(n));
}

// Every text of a result entry gets its own value, so a swapped index shows.
void FillResult(CZelLisExportDataEntry& entry, const std::string& prefix)
{
    // Walks each header, channel and channel text with the type's IsValid and Increment.
    // ExpectResultTexts expects the ToString parts to be the indexes, so prefix a, channel 1, text
    // 3 gives ac13.
    for (CZelLisExportDataEntryType header; header.IsValid(); header.Increment())
        entry.SetHeaderText(header.Get(), prefix + "h" + header.ToString());
    for (CCartridgeChannelsType channel; channel.IsValid(); channel.Increment())
        for (CZelLisExportDataChannelType text; text.IsValid(); text.Increment())
            entry.SetChannelText(channel.Get(), text.Get(),
                                 prefix + "c" + channel.ToString() + text.ToString());
}

// Headers 0, 1 and 2 are read through their named getters, checking they map to patient ID, sample
// ID and advisory.
void ExpectResultTexts(const CZelLisExportDataEntry& entry, const std::string& prefix)
{
    EXPECT_EQ(entry.GetPatientId(), prefix + "h0");
    EXPECT_EQ(entry.GetSampleId(), prefix + "h1");
    EXPECT_EQ(entry.GetAdvisory(), prefix + "h2");
    for (int channel = 0; channel < 2; ++channel)
        for (int text = 0; text < 4; ++text)
            EXPECT_EQ(entry.GetChannelText(channel, eZelLisExportDataChannel(text)),
                      prefix + "c" + std::to_string(channel) + std::to_string(text));
}
} // namespace

TEST(ExportEntries, CloneKeepsKindConnectionAndClass)
{
    const CZelLisExportEntry opened(ZEL_LIS_EXPORT_CONNECTION_OPENED, 1);
    const CZelLisExportEntry ended(ZEL_LIS_EXPORT_END_OF_TRANSMISSION, 2);
    const CZelLisExportEntry closed(ZEL_LIS_EXPORT_CONNECTION_CLOSED, 3);
    const CZelLisExportDataEntry result(4);
    const CZelLisExportInstrumentEntry instrument(5);
    const CZelLisExportSpecialEntry special(6, "text");
    // Kinds run 0 to 5 in this order, and each entry has its own connection id, so a clone that
    // lost it would show.
    const struct
    {
        const CZelLisExportEntryTypeBase& entry;
        int kind;
        std::uint32_t id;
    } cases[] = {{opened, 0, 1}, {result, 1, 4}, {instrument, 2, 5},
                 {ended, 3, 2},  {closed, 4, 3}, {special, 5, 6}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.entry.GetKind(), c.kind);
        EXPECT_EQ(c.entry.GetConnectionId(), c.id);
        const auto clone = c.entry.Clone();
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone.get(), &c.entry);
        EXPECT_EQ(clone->GetKind(), c.kind);
        EXPECT_EQ(clone->GetConnectionId(), c.id);
        const CZelLisExportEntryTypeBase& copy = *clone;
        // typeid of a reference to a polymorphic class gives the dynamic type, so a clone sliced
        // to a base class fails here.
        EXPECT_EQ(typeid(copy), typeid(c.entry));
    }
}

TEST(ExportEntries, AClonedResultKeepsEverythingAndOutlivesChangesToItsSource)
{
    CZelLisExportDataEntry source(9);
    FillResult(source, "a");
    source.SetTestTime(1709618889);
    source.SetStatus(2);

    const auto clone = source.Clone();
    const auto* copy = dynamic_cast<const CZelLisExportDataEntry*>(clone.get());
    ASSERT_NE(copy, nullptr);

    // Refilling, a new time and status, then Clear: none of it may reach the clone.
    FillResult(source, "b");
    source.SetTestTime(1);
    source.SetStatus(3);
    source.Clear();

    ExpectResultTexts(*copy, "a");
    EXPECT_EQ(copy->GetTestTime(), 1709618889);
    EXPECT_EQ(copy->GetStatus(), 2);
}

TEST(ExportEntries, ClearEmptiesTheResultButKeepsItsTestTime)
{
    CZelLisExportDataEntry entry(1);
    EXPECT_EQ(entry.GetTestTime(), 0);
    EXPECT_EQ(entry.GetStatus(), 0);
    FillResult(entry, "x");
    entry.SetTestTime(1709618889);
    entry.SetStatus(1);

    // Clear empties the status and every text but leaves the test time.
    entry.Clear();
    EXPECT_EQ(entry.GetTestTime(), 1709618889);
    EXPECT_EQ(entry.GetStatus(), 0);
    for (int header = 0; header < 3; ++header)
        EXPECT_EQ(entry.GetHeaderText(eZelLisExportDataEntry(header)), "");
    for (int channel = 0; channel < 2; ++channel)
        for (int text = 0; text < 4; ++text)
            EXPECT_EQ(entry.GetChannelText(channel, eZelLisExportDataChannel(text)), "");
}

TEST(ExportEntries, IndexesOutsideTheArraysAreIgnored)
{
    CZelLisExportDataEntry entry(1);
    FillResult(entry, "k");
    // Writes at -1 and one past each array end are ignored and must not overwrite the k texts;
    // reads there give empty text.
    entry.SetHeaderText(eZelLisExportDataEntry(3), "bad");
    entry.SetHeaderText(eZelLisExportDataEntry(-1), "bad");
    entry.SetChannelText(2, ZEL_LIS_EXPORT_VALUE, "bad");
    entry.SetChannelText(-1, ZEL_LIS_EXPORT_VALUE, "bad");
    entry.SetChannelText(0, eZelLisExportDataChannel(4), "bad");
    ExpectResultTexts(entry, "k");
    EXPECT_EQ(entry.GetHeaderText(eZelLisExportDataEntry(3)), "");
    EXPECT_EQ(entry.GetChannelText(2, ZEL_LIS_EXPORT_VALUE), "");
    EXPECT_EQ(entry.GetChannelText(0, eZelLisExportDataChannel(-1)), "");
}

TEST(ExportEntries, InstrumentEntryStoresItsTextsAndAnIndependentLabInfo)
{
    CZelLisExportInstrumentEntry entry(2);
    EXPECT_EQ(entry.GetSerialNumber(), "");
    CLaboratoryInformation info;
    FillLabInfo(info, "lab");
    entry.Set("Tolvane Analyzer", "A7", "USA", "English", "2.0", info);
    // Set keeps its own copy: this change after the call must not reach the entry.
    info.SetField(LAB_INFO_NAME, "changed afterwards");

    const auto clone = entry.Clone();
    // The source is reset after cloning; the clone must keep the first values.
    entry.Set("", "", "", "", "", CLaboratoryInformation());

    const auto& copy = dynamic_cast<const CZelLisExportInstrumentEntry&>(*clone);
    EXPECT_EQ(copy.GetInstrumentTypeName(), "Tolvane Analyzer");
    EXPECT_EQ(copy.GetSerialNumber(), "A7");
    EXPECT_EQ(copy.GetDateFormatName(), "USA");
    EXPECT_EQ(copy.GetLanguageName(), "English");
    EXPECT_EQ(copy.GetSoftwareVersion(), "2.0");
    CLaboratoryInformation out;
    copy.GetLaboratoryInformation(out);
    for (unsigned int n = 0; n < LabInfoFieldCount; ++n)
        EXPECT_EQ(out.GetField(n), "lab" + std::to_string(n));

    // The source now holds a default laboratory information, whose fields read back empty.
    entry.GetLaboratoryInformation(out);
    EXPECT_EQ(out.GetField(LAB_INFO_DOC), "");
    EXPECT_EQ(entry.GetSerialNumber(), "");
}

TEST(ExportEntries, SpecialEntryCopiesItsFieldsOrHasNone)
{
    const CZelLisExportSpecialEntry bare(1, "cmd");
    EXPECT_TRUE(bare.GetFields().empty());

    std::vector<std::string> fields{"a", "", "c"};
    const CZelLisExportSpecialEntry full(2, "cmd2", &fields);
    // Fields are copied at construction, so clearing the caller's vector changes nothing.
    fields.clear();
    EXPECT_EQ(full.GetFields(), (std::vector<std::string>{"a", "", "c"}));

    const auto clone = full.Clone();
    const auto& copy = dynamic_cast<const CZelLisExportSpecialEntry&>(*clone);
    EXPECT_EQ(copy.GetText(), "cmd2");
    EXPECT_EQ(copy.GetFields(), full.GetFields());
}

TEST(ExportEntryInformer, ObserversGetTheSameEntryInOrderAndKeepOnlyClones)
{
    CInformerZelLisExportDataEntry informer;
    CZelLisExportDataEntry result(3);
    // Nobody listening yet: nothing happens.
    informer.Inform(result);

    Keeper first(&informer);
    Keeper second(&informer);
    FillResult(result, "r");
    result.SetStatus(1);
    informer.Inform(result);
    // The publisher clears its entry right after publishing.
    result.Clear();

    for (Keeper* keeper : {&first, &second})
    {
        ASSERT_EQ(keeper->seen.size(), 1u);
        // Both observers got the very object published, not a copy; only their clones still hold
        // the texts after Clear.
        EXPECT_EQ(keeper->seen[0], &result);
        const auto& copy = dynamic_cast<const CZelLisExportDataEntry&>(*keeper->copies[0]);
        ExpectResultTexts(copy, "r");
        EXPECT_EQ(copy.GetStatus(), 1);
    }

    {
        // Destroyed at the end of the block, so its destructor detaches it before the next Inform.
        Keeper gone(&informer);
    }
    second.Detach();
    // A temporary that dies at the end of the statement, so only a clone taken in OnEntry
    // survives.
    informer.Inform(CZelLisExportEntry(ZEL_LIS_EXPORT_CONNECTION_CLOSED, 3));
    EXPECT_EQ(first.seen.size(), 2u);
    EXPECT_EQ(second.seen.size(), 1u);
    EXPECT_EQ(first.copies[1]->GetKind(), ZEL_LIS_EXPORT_CONNECTION_CLOSED);
}

TEST(ExportEntryInformer, TheDefaultObserverListensToTheProcessWideInformer)
{
    CInformerZelLisExportDataEntry* informer = CSingleton<CInformerZelLisExportDataEntry>::Instance();
    ASSERT_NE(informer, nullptr);
    // Instance gives the same pointer each time.
    EXPECT_EQ(informer, CSingleton<CInformerZelLisExportDataEntry>::Instance());
    // Attached to the singleton for this test only; its destructor detaches it, so later tests see
    // no stray observer.
    Keeper keeper;
    informer->Inform(CZelLisExportEntry(ZEL_LIS_EXPORT_CONNECTION_OPENED, 8));
    ASSERT_EQ(keeper.copies.size(), 1u);
    EXPECT_EQ(keeper.copies[0]->GetConnectionId(), 8u);
}

// A connection thread fills and publishes while the observer clones on the same thread and
// other threads read the copies; run under the thread sanitizer.
TEST(ExportEntryInformer, FillingPublishingAndReadingCopiesOnSeveralThreads)
{
    CInformerZelLisExportDataEntry informer;
    Keeper keeper(&informer);
    CZelLisExportDataEntry result(1);
    CZelLisExportInstrumentEntry instrument(1);

    // Each round sets the instrument, fills the result, publishes and clears it, all on this
    // thread, so the observer's clone sees a full round.
    std::thread connection(
        [&]
        {
            CLaboratoryInformation info;
            FillLabInfo(info, "l");
            for (int i = 0; i < 300; ++i)
            {
                instrument.Set("T", std::to_string(i), "USA", "English", "1", info);
                FillResult(result, std::to_string(i));
                result.SetStatus(1);
                informer.Inform(result);
                result.Clear();
            }
        });
    // Readers of the live entries, as a printout reads an entry while the next one is filled.
    std::thread reader(
        [&]
        {
            CLaboratoryInformation out;
            for (int i = 0; i < 300; ++i)
            {
                // Values read here are not checked, since they depend on timing; the reads only
                // put accesses on the same objects beside the writes.
                const auto copy = result.Clone();
                (void)copy->GetKind();
                (void)result.GetChannelText(1, ZEL_LIS_EXPORT_UNIT);
                instrument.GetLaboratoryInformation(out);
                (void)instrument.Clone();
            }
        });
    connection.join();
    reader.join();

    // One copy per Inform, in publishing order; copy i holds round i's texts because OnEntry
    // cloned before Clear ran.
    ASSERT_EQ(keeper.copies.size(), 300u);
    for (int i = 0; i < 300; ++i)
        ExpectResultTexts(dynamic_cast<const CZelLisExportDataEntry&>(*keeper.copies[i]), std::to_string(i));
}
