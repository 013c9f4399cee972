/*
 * Tests the store of cartridge QC user data: a string for each eCartridgeQcUserData index,
 * readable from several threads and watched by observers. SetValue stores a string and then calls
 * Update on each attached CCartridgeQcDataObserver in order of attachment. GetValue returns the
 * stored string, or "" for an index outside the table. GetBooleanValue turns exactly "TRUE" into
 * 1, exactly "FALSE" into 0 and anything else into 2, and IsActivated looks only at the activation
 * index. Most tests use a local store; one checks the process-wide instance from CSingleton, which
 * must be obtained through Instance.
 */
#include "results/CartridgeQcMasterData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Notice = std::pair<eCartridgeQcUserData, std::string>;

// Records each index it is told, with the value it reads back at that moment.
class RecordingQcObserver : public CCartridgeQcDataObserver
{
public:
    // Passes the store to the base and attaches at once, so observers are registered in the order
    // they are constructed.
    RecordingQcObserver(CCartridgeQcMasterData* data, std::vector<Notice>& log)
        : CCartridgeQcDataObserver(data), m_data(data), m_log(log)
    {
        Attach();
    }

    // Reads the value back inside the callback, which shows that the store has already saved the
    // new value when it notifies.
    void Update(eCartridgeQcUserData& index) override { m_log.emplace_back(index, m_data->GetValue(index)); }

private:
    CCartridgeQcMasterData* m_data;
    // A reference to the caller's vector, which must outlive this observer.
    std::vector<Notice>& m_log;
};

// Casts any int, including -1 and values past the table, which the range test needs.
eCartridgeQcUserData Index(int n)
{
    return static_cast<eCartridgeQcUserData>(n);
}
} // namespace

// Nothing in the program writes the store, so the QC fields of a result are never written.
TEST(CartridgeQcMasterData, ProcessWideStoreStartsEmptyAndInactive)
{
    // Two calls return the same pointer. The values start empty because none of the shown tests
    // write to this instance; they all use local stores.
    CCartridgeQcMasterData* data = CSingleton<CCartridgeQcMasterData>::Instance();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(CSingleton<CCartridgeQcMasterData>::Instance(), data);

    for (int n = 0; n < CARTRIDGE_QC_USER_DATA_COUNT; ++n)
        EXPECT_EQ(data->GetValue(Index(n)), "") << CartridgeQcUserDataNames[n];
    // 2 is the answer for "neither TRUE nor FALSE", which an empty value is.
    EXPECT_EQ(data->GetBooleanValue(CARTRIDGE_QC_ALL_ACTIVATION), 2);
    EXPECT_FALSE(data->IsActivated());
}

TEST(CartridgeQcMasterData, OnlyExactlyTrueActivates)
{
    struct Case
    {
        std::string text;
        int boolean;
    };
    // The match is exact and case-sensitive, with no trimming: lower or mixed case, surrounding
    // blanks and "1" all give 2.
    const std::vector<Case> cases = {
        {"TRUE", 1}, {"FALSE", 0}, {"true", 2}, {"True", 2}, {"", 2}, {"TRUE ", 2}, {" TRUE", 2}, {"1", 2},
    };
    // One store is reused; each SetValue replaces the previous text at the same index.
    CCartridgeQcMasterData data;
    for (const Case& c : cases)
    {
        data.SetValue(CARTRIDGE_QC_ALL_ACTIVATION, c.text);
        EXPECT_EQ(data.GetBooleanValue(CARTRIDGE_QC_ALL_ACTIVATION), c.boolean) << '"' << c.text << '"';
        EXPECT_EQ(data.IsActivated(), c.boolean == 1) << '"' << c.text << '"';
    }
}

// Activation is read from its own value only, whatever the others hold.
TEST(CartridgeQcMasterData, EachIndexHasItsOwnValue)
{
    CCartridgeQcMasterData data;
    // Other indexes that hold "TRUE" do not activate the store.
    data.SetValue(CARTRIDGE_QC_ALL_BATCH_LIST, "TRUE");
    data.SetValue(CARTRIDGE_QC_MOSSET_CALIB_OK, "TRUE");
    // Arbitrary bytes are stored and returned unchanged.
    data.SetValue(CARTRIDGE_QC_FUNCTIONAL_DONOR, "Donor \xC5se");
    EXPECT_FALSE(data.IsActivated());

    for (int n = 0; n < CARTRIDGE_QC_USER_DATA_COUNT; ++n)
    {
        std::string expected;
        if (n == CARTRIDGE_QC_ALL_BATCH_LIST || n == CARTRIDGE_QC_MOSSET_CALIB_OK)
            expected = "TRUE";
        else if (n == CARTRIDGE_QC_FUNCTIONAL_DONOR)
            expected = "Donor \xC5se";
        EXPECT_EQ(data.GetValue(Index(n)), expected) << CartridgeQcUserDataNames[n];
    }
}

TEST(CartridgeQcMasterData, IndexOutsideTheTableReadsEmptyAndIsNotStored)
{
    CCartridgeQcMasterData data;
    std::vector<Notice> log;
    // Attached only to catch any notification that a rejected write might send.
    RecordingQcObserver observer(&data, log);

    for (int n : {-1, int(CARTRIDGE_QC_USER_DATA_COUNT), 1000})
    {
        data.SetValue(Index(n), "TRUE");
        EXPECT_EQ(data.GetValue(Index(n)), "") << n;
        EXPECT_EQ(data.GetBooleanValue(Index(n)), 2) << n;
    }
    // Writes outside the table neither notify observers nor spill into a valid index, as the
    // following loop checks.
    EXPECT_TRUE(log.empty());
    for (int n = 0; n < CARTRIDGE_QC_USER_DATA_COUNT; ++n)
        EXPECT_EQ(data.GetValue(Index(n)), "") << CartridgeQcUserDataNames[n];
}

// Observers learn which value changed, once it can be read, in registration order; one that is
// gone or detached is not told.
TEST(CartridgeQcMasterData, ObserversAreToldWhichValueChanged)
{
    CCartridgeQcMasterData data;
    std::vector<Notice> first;
    std::vector<Notice> second;
    std::vector<Notice> gone;
    std::vector<Notice> detached;
    // Attachment order is first, gone, detached, second. Removing the middle two must not disturb
    // the order of the remaining two.
    RecordingQcObserver firstObserver(&data, first);
    auto goneObserver = std::make_unique<RecordingQcObserver>(&data, gone);
    RecordingQcObserver detachedObserver(&data, detached);
    RecordingQcObserver secondObserver(&data, second);
    // Destroying an attached observer must leave the store without a dangling entry; otherwise the
    // next SetValue would call freed memory.
    goneObserver.reset();
    detachedObserver.Detach();

    data.SetValue(CARTRIDGE_QC_ALL_OPERATOR, "KL");
    data.SetValue(CARTRIDGE_QC_ALL_ACTIVATION, "TRUE");

    // One notice per SetValue, in call order, each carrying the value just written.
    const std::vector<Notice> expected = {{CARTRIDGE_QC_ALL_OPERATOR, "KL"},
                                          {CARTRIDGE_QC_ALL_ACTIVATION, "TRUE"}};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_TRUE(gone.empty());
    EXPECT_TRUE(detached.empty());
}

// The enumeration and the key table must not drift apart: spot checks across every group and
// both ends, and no key twice.
TEST(CartridgeQcMasterData, KeyNamesFollowTheIndexes)
{
    // One key from each group, plus the first and the last index.
    const std::vector<std::pair<eCartridgeQcUserData, std::string>> cases = {
        {CARTRIDGE_QC_ALL_ACTIVATION, "All.Activation"},
        {CARTRIDGE_QC_ALL_CART_NO, "All.Cart.No"},
        {CARTRIDGE_QC_TOVARA_REF1_PT, "Tovara.Ref1.Pt"},
        {CARTRIDGE_QC_TOVARA_BATCHREF2_APTT, "Tovara.BatchRef2.APTT"},
        {CARTRIDGE_QC_MOSSET_HEPES, "Mosset.Hepes"},
        {CARTRIDGE_QC_MOSSET_CALIB_OK, "Mosset.Calib.OK"},
        {CARTRIDGE_QC_PALLIX_FLUID, "Pallix.Fluid"},
        {CARTRIDGE_QC_PALLIX_DILUENT_REF, "Pallix.Diluent.Ref"},
        {CARTRIDGE_QC_BIORAD_LOT, "Biorad.Lot"},
        {CARTRIDGE_QC_FENDRA_SAMPLER_ID, "Fendra.Sampler.ID"},
        {CARTRIDGE_QC_FENDRA_SPECIES, "Fendra.Species"},
        {CARTRIDGE_QC_FUNCTIONAL_REF1_PT, "Functional.Ref1.Pt"},
        {CARTRIDGE_QC_FUNCTIONAL_DONOR, "Functional.Donor"},
    };
    for (const auto& [index, name] : cases)
        EXPECT_EQ(CartridgeQcUserDataNames[index], name) << index;

    // Pins the last index, so adding or removing an enumerator without changing this check fails
    // here.
    EXPECT_EQ(CARTRIDGE_QC_FUNCTIONAL_DONOR, 61);
    // The set drops duplicates, so equal sizes mean no key appears twice. An empty name would mean
    // a table slot was left unfilled.
    const std::set<std::string> distinct(CartridgeQcUserDataNames.begin(), CartridgeQcUserDataNames.end());
    EXPECT_EQ(distinct.size(), CartridgeQcUserDataNames.size());
    EXPECT_EQ(distinct.count(""), 0u);
}

// A reader on another thread sees a value whole, never half written (run under tsan too).
TEST(CartridgeQcMasterData, ValueIsReadWholeWhileAnotherThreadWritesIt)
{
    CCartridgeQcMasterData data;
    const std::string a(200, 'a');
    const std::string b(300, 'b');
    // Written first, so the reader never sees the initial empty value.
    data.SetValue(CARTRIDGE_QC_ALL_COMMENT, a);

    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 20000; ++i)
                data.SetValue(CARTRIDGE_QC_ALL_COMMENT, i % 2 ? a : b);
            done = true;
        });
    int torn = 0;
    // Keeps reading until the writer finishes; every read must be one whole value.
    while (!done)
    {
        const std::string value = data.GetValue(CARTRIDGE_QC_ALL_COMMENT);
        if (value != a && value != b)
            ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}
