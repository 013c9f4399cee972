/*
 * Checks each fixed algorithm descriptor against expected tables: its id, name and counts, and its
 * result, signal, series, status and extra-output names, including how every getter answers an
 * index outside its table. The AllDescriptors list drives the per-descriptor loops, and the
 * expected maps are looked up by its labels, so a descriptor left out of a map fails at the lookup
 * instead of passing unchecked. Bare shows the base-class answers by overriding nothing. Growing
 * reaches the protected AddSeries to check that adding a series id again replaces its block.
 */
#include "results/AlgorithmDescriptors.h"

#include "foundation/InstrumentVariableNames.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace AD = AlgorithmDescriptors;

namespace
{
// Pairs a descriptor with the label that SCOPED_TRACE prints and that keys the expected maps in
// the loops below.
struct Named
{
    const char* label;
    const CAlgorithmInterface* descriptor;
};

// Every descriptor, so a table that leaves one out is easy to spot.
const Named AllDescriptors[] = {
    {"Blank", &AD::Blank},         {"BtfRef", &AD::BtfRef},       {"BtfSig", &AD::BtfSig},
    {"PallixRef", &AD::PallixRef}, {"PallixSig", &AD::PallixSig}, {"MheFys", &AD::MheFys},
    {"MheMat", &AD::MheMat},       {"Noise", &AD::Noise},         {"Turbi2", &AD::Turbi2},
    {"Turbi2M", &AD::Turbi2M},     {"Turbi2C", &AD::Turbi2C},     {"Turbi2QC3", &AD::Turbi2QC3},
    {"Turbi2QC4", &AD::Turbi2QC4},
};

using SeriesMap = std::map<unsigned long, std::vector<std::string>>;

// Series ids well past the highest one in use, to catch a descriptor that stores too many.
SeriesMap SeriesOf(const CAlgorithmInterface& descriptor)
{
    SeriesMap out;
    // Ids 0 to 15 are probed. The map entry is created only inside the inner loop, so an id with a
    // count of zero adds no key. The result therefore compares equal to an expected map that lists
    // only the ids that have names.
    for (unsigned long id = 0; id < 16; ++id)
        for (int n = 0; n < descriptor.GetSeriesNameCount(id); ++n)
            out[id].push_back(descriptor.GetSeriesName(id, n));
    return out;
}

std::vector<std::string> SignalsOf(const CAlgorithmInterface& descriptor)
{
    std::vector<std::string> out;
    // Names are pushed in index order, so the comparison also checks their order, not just which
    // names are present.
    for (int n = 0; n < descriptor.GetSignalCount(); ++n)
        out.push_back(descriptor.GetSignalName(n));
    return out;
}

// The base answers, seen through a descriptor that overrides nothing.
class Bare : public CAlgorithmInterface
{
public:
    // Passes the id straight to the base constructor, so every answer below comes from the base
    // class alone.
    explicit Bare(int id) : CAlgorithmInterface(id) {}
};

class Growing : public CAlgorithmInterfaceEx
{
public:
    // Builds an extended descriptor with id 5 and zero counts and null pointers for the remaining
    // arguments, so the only series it reports are those added through AddSeries.
    Growing() : CAlgorithmInterfaceEx(5, 0, nullptr, 0, nullptr) {}
    using CAlgorithmInterfaceEx::AddSeries;
};
} // namespace

TEST(AlgorithmDescriptors, IdNameAndCounts)
{
    struct Row
    {
        const CAlgorithmInterface* descriptor;
        int id;
        const char* name;
        int results;
        int status;
    };
    // Turbi2QC3 and Turbi2QC4 share id 20 and their name, and differ only in result count (3
    // against 4). Blank and both QC descriptors report zero status names.
    const Row rows[] = {
        {&AD::Blank, 8, "Blank", 0, 0},
        {&AD::BtfRef, 22, "BtfRef", 12, 2},
        {&AD::BtfSig, 23, "BtfSig", 20, 2},
        {&AD::PallixRef, 9, "Pallix Ref", 25, 2},
        {&AD::PallixSig, 12, "Pallix Sig", 34, 2},
        {&AD::MheFys, 7, "MHE_FYS", 19, 2},
        {&AD::MheMat, 10, "MHE_MAT", 30, 2},
        {&AD::Noise, 21, "Noise", 12, 2},
        {&AD::Turbi2, 15, "Turbi2", 15, 2},
        {&AD::Turbi2M, 16, "Turbi2M", 16, 2},
        {&AD::Turbi2C, 17, "Turbi2C", 20, 2},
        {&AD::Turbi2QC3, 20, "Turbi2QC", 3, 0},
        {&AD::Turbi2QC4, 20, "Turbi2QC", 4, 0},
    };
    for (const Row& row : rows)
    {
        // Rows are told apart by name in a failure message; the two QC rows share one, but their
        // result counts differ.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.descriptor->GetAlgorithmId(), row.id);
        EXPECT_EQ(row.descriptor->GetAlgorithmName(), row.name);
        EXPECT_EQ(row.descriptor->GetResultCount(), row.results);
        EXPECT_EQ(row.descriptor->GetStatusCount(), row.status);
    }
}

// An id with no name of its own gets the first table entry's name: 0, 27, 1000 and -1 all give it,
// while 11 and 26 have names of their own.
TEST(AlgorithmDescriptors, AlgorithmNameOutsideTableIsFirstEntry)
{
    const std::pair<int, const char*> cases[] = {
        {0, "1EaX"}, {11, "Turbi"}, {26, "Tulmaro"}, {27, "1EaX"}, {1000, "1EaX"}, {-1, "1EaX"},
    };
    for (const auto& [id, name] : cases)
    {
        SCOPED_TRACE(id);
        // A fresh Bare is built per case, so only its id differs between cases.
        EXPECT_EQ(Bare(id).GetAlgorithmName(), name);
    }
}

// The names the custom-data items build their keys from, and the ends of every table, where a
// shifted or short table shows first.
TEST(AlgorithmDescriptors, ResultNamesByIndex)
{
    struct Row
    {
        const char* label;
        const CAlgorithmInterface* descriptor;
        int index;
        const char* name;
    };
    // Each descriptor's last row asks for the index equal to its result count and expects an empty
    // name, so a table that is too long or too short shows there.
    const Row rows[] = {
        {"BtfRef", &AD::BtfRef, 0, "Blood-In Index"},
        {"BtfRef", &AD::BtfRef, 11, "Coef"},
        // BtfRef sees only the first 12 names of the shared table.
        {"BtfRef", &AD::BtfRef, 12, ""},
        {"BtfSig", &AD::BtfSig, 4, "Idrop2"},
        {"BtfSig", &AD::BtfSig, 5, "Tdrop2"},
        {"BtfSig", &AD::BtfSig, 6, "Imin"},
        {"BtfSig", &AD::BtfSig, 7, "Tmin"},
        {"BtfSig", &AD::BtfSig, 8, "Imax"},
        {"BtfSig", &AD::BtfSig, 9, "Tmax"},
        {"BtfSig", &AD::BtfSig, 12, "DiffSampleIn"},
        {"BtfSig", &AD::BtfSig, 13, "DiffMin"},
        {"BtfSig", &AD::BtfSig, 14, "DiffMax"},
        {"BtfSig", &AD::BtfSig, 16, "DiffArea"},
        {"BtfSig", &AD::BtfSig, 17, "ResultAorB"},
        {"BtfSig", &AD::BtfSig, 18, "ResultBorAB"},
        {"BtfSig", &AD::BtfSig, 19, "Result"},
        {"BtfSig", &AD::BtfSig, 20, ""},
        {"PallixRef", &AD::PallixRef, 22, "IMaxQC"},
        {"PallixRef", &AD::PallixRef, 24, "SampleInDiff"},
        {"PallixRef", &AD::PallixRef, 25, ""},
        {"PallixSig", &AD::PallixSig, 2, "Initial I0"},
        {"PallixSig", &AD::PallixSig, 22, "IMaxQC"},
        {"PallixSig", &AD::PallixSig, 23, "TFlowQC"},
        {"PallixSig", &AD::PallixSig, 24, "SubArea"},
        {"PallixSig", &AD::PallixSig, 33, "Blood Type"},
        {"PallixSig", &AD::PallixSig, 34, ""},
        {"MheFys", &AD::MheFys, 5, "Clot Time Phys."},
        {"MheFys", &AD::MheFys, 13, "Res(MD)"},
        {"MheFys", &AD::MheFys, 15, "Clot Strength"},
        {"MheFys", &AD::MheFys, 18, "Species"},
        {"MheFys", &AD::MheFys, 19, ""},
        {"MheMat", &AD::MheMat, 13, "Res(MD)"},
        {"MheMat", &AD::MheMat, 15, "Blood-in Diff"},
        {"MheMat", &AD::MheMat, 17, "Clot Strength"},
        {"MheMat", &AD::MheMat, 29, "FitErrorCode"},
        {"MheMat", &AD::MheMat, 30, ""},
        {"Noise", &AD::Noise, 0, "Start Index"},
        {"Noise", &AD::Noise, 11, "Fail flags"},
        {"Noise", &AD::Noise, 12, ""},
        {"Turbi2", &AD::Turbi2, 11, "Calibration"},
        {"Turbi2", &AD::Turbi2, 14, "Fibrinogen"},
        {"Turbi2", &AD::Turbi2, 15, ""},
        {"Turbi2M", &AD::Turbi2M, 15, "Result"},
        {"Turbi2M", &AD::Turbi2M, 16, ""},
        {"Turbi2C", &AD::Turbi2C, 16, "CalibNo"},
        {"Turbi2C", &AD::Turbi2C, 17, "CalibBatchFib"},
        {"Turbi2C", &AD::Turbi2C, 19, "CalibResultCh1"},
        {"Turbi2C", &AD::Turbi2C, 20, ""},
        {"Turbi2QC3", &AD::Turbi2QC3, 0, "DeltaFlow"},
        {"Turbi2QC3", &AD::Turbi2QC3, 2, "Fibrinogen"},
        {"Turbi2QC3", &AD::Turbi2QC3, 3, ""},
        {"Turbi2QC4", &AD::Turbi2QC4, 3, "Result"},
        {"Turbi2QC4", &AD::Turbi2QC4, 4, ""},
        {"Blank", &AD::Blank, 0, ""},
    };
    for (const Row& row : rows)
    {
        // The label and index together identify the failing row, since many rows share a label.
        SCOPED_TRACE(std::string(row.label) + " " + std::to_string(row.index));
        EXPECT_EQ(row.descriptor->GetResultName(row.index), row.name);
    }
    // A negative index never reaches into the table.
    for (const Named& named : AllDescriptors)
    {
        SCOPED_TRACE(named.label);
        // The signal table is probed at -1 too, so both lookups must reject negative indices, not
        // just indices past their end.
        EXPECT_EQ(named.descriptor->GetResultName(-1), "");
        EXPECT_EQ(named.descriptor->GetSignalName(-1), "");
    }
}

TEST(AlgorithmDescriptors, SignalNames)
{
    using Names = std::vector<std::string>;
    // One shared list, since all five Turbi2 descriptors expect the same three signals.
    const Names turbi2 = {"Raw Signal", "Der1", "Scale"};
    const std::map<std::string, Names> expected = {
        {"Blank", {"Raw Signal"}},
        {"BtfRef", {"Norm", "Der1"}},
        {"BtfSig", {"Norm", "Der1"}},
        {"PallixRef", {"Norm", "Der1", "Diff"}},
        {"PallixSig", {"Norm", "Der1", "Diff", "Channel Compare"}},
        {"MheFys", {"Norm", "Der1", "Diff", "Blood Out"}},
        {"MheMat", {"Norm", "Der1", "Diff", "Blood Out"}},
        {"Noise", {"Raw Signal", "Norm", "Der1", "Der2"}},
        {"Turbi2", turbi2},
        {"Turbi2M", turbi2},
        {"Turbi2C", turbi2},
        {"Turbi2QC3", turbi2},
        {"Turbi2QC4", turbi2},
    };
    for (const Named& named : AllDescriptors)
    {
        SCOPED_TRACE(named.label);
        // expected.at throws for a label that is missing from the map, which fails the test for a
        // new descriptor that has no expected signals.
        EXPECT_EQ(SignalsOf(*named.descriptor), expected.at(named.label));
        // The index equal to the count is one past the last signal and must read as empty.
        EXPECT_EQ(named.descriptor->GetSignalName(named.descriptor->GetSignalCount()), "");
    }
}

TEST(AlgorithmDescriptors, SeriesNames)
{
    // PallixRef's series; PallixSig has the same three plus a fourth, added on the copy just
    // below.
    const SeriesMap pallix = {{0, {"Norm", "Func", "Fit"}}, {1, {"Der1"}}, {2, {"Diff"}}};
    SeriesMap pallixSig = pallix;
    pallixSig[3] = {"Diff", "MaxDiff"};
    const SeriesMap mheFys = {
        {0, {"Norm", "ReCalc", "Fit", "Fit BI", "Fit BO"}},
        {1, {"Der1", "Der1Fit"}},
        {2, {"Guide", "Diff", "Diffno SM", "S-Fit"}},
        {3, {"BO SignFitDiff", "BO DerivRatio"}},
    };
    SeriesMap mheMat = mheFys;
    // MheMat differs from MheFys only in the third name of series 2, which is spaced differently.
    mheMat[2] = {"Guide", "Diff", "Diff no SM", "S-Fit"};
    const SeriesMap turbi2 = {
        {0, {"RawRaw Signal", "RawFunc", "RawFit"}},
        {1, {"Der1Abs", "Der1"}},
        {2, {"ScaleFunc", "ScaleFit", "ScaleA"}},
    };
    const std::map<std::string, SeriesMap> expected = {
        {"Blank", {{0, {"Raw Signal"}}}},
        {"BtfRef", {{0, {"Norm", "Func"}}, {1, {"Der1"}}}},
        {"BtfSig", {{0, {"Norm", "Func"}}, {1, {"Der1", "DerNorm"}}}},
        {"PallixRef", pallix},
        {"PallixSig", pallixSig},
        {"MheFys", mheFys},
        {"MheMat", mheMat},
        {"Noise",
         {{0, {"Raw Signal"}},
          {1, {"Norm", "ReCalc", "Fit", "ReFit"}},
          {2, {"Der1", "Der1Fit"}},
          {3, {"Der2", "Der2Fit"}}}},
        {"Turbi2", turbi2},
        {"Turbi2M", turbi2},
        {"Turbi2C", turbi2},
        {"Turbi2QC3", turbi2},
        {"Turbi2QC4", turbi2},
    };
    for (const Named& named : AllDescriptors)
    {
        SCOPED_TRACE(named.label);
        const CAlgorithmInterface& descriptor = *named.descriptor;
        // Comparing whole maps catches an extra id, a missing id, a wrong count and a wrong name
        // in one check.
        EXPECT_EQ(SeriesOf(descriptor), expected.at(named.label));
        for (unsigned long id = 0; id < 16; ++id)
        {
            // None of the static descriptors flags any series; only AddSeries with true is seen to
            // set the flag.
            EXPECT_FALSE(descriptor.IsSeriesFlagged(id)) << id;
            // Just past the end of a series, and before its start.
            EXPECT_EQ(descriptor.GetSeriesName(id, descriptor.GetSeriesNameCount(id)), "") << id;
            // -1 is checked beside the past-the-end index, so neither end of a series may read
            // outside its block.
            EXPECT_EQ(descriptor.GetSeriesName(id, -1), "") << id;
        }
        // An id that no descriptor has: no names at all, not the base answer of one.
        EXPECT_EQ(descriptor.GetSeriesNameCount(7), 0);
        // ~0ul is the largest unsigned long, well past any id in use.
        EXPECT_EQ(descriptor.GetSeriesNameCount(~0ul), 0);
    }
    // Blank's only series has a single name, so index 5 is well past its end.
    EXPECT_EQ(AD::Blank.GetSeriesName(0, 5), "");
}

TEST(AlgorithmDescriptors, StatusNames)
{
    for (const Named& named : AllDescriptors)
    {
        SCOPED_TRACE(named.label);
        const CAlgorithmInterface& descriptor = *named.descriptor;
        // A status count of zero must also empty the names that the other descriptors give for 0
        // and 1.
        if (descriptor.GetStatusCount() == 0)
        {
            // Blank and the QC descriptors report no status, so even the first name is empty.
            EXPECT_EQ(descriptor.GetStatusName(0), "");
            EXPECT_EQ(descriptor.GetStatusName(1), "");
        }
        else
        {
            EXPECT_EQ(descriptor.GetStatusName(0), "Status");
            EXPECT_EQ(descriptor.GetStatusName(1), "Quality");
        }
        EXPECT_EQ(descriptor.GetStatusName(2), "");
        // Index 2 is past both names, and -1 is before them, for every descriptor.
        EXPECT_EQ(descriptor.GetStatusName(-1), "");
    }
}

TEST(AlgorithmDescriptors, ExtraOutputNamesOnlyForPallixSig)
{
    namespace Names = InstrumentVariableNames;
    // ASSERT stops the test here, so the loop below never indexes expected past its five names
    // when the count is wrong.
    ASSERT_EQ(AD::PallixSig.GetExtraOutputCount(), 5);
    const std::string expected[] = {Names::SelectedHematocrit, Names::Operator, Names::Comment, Names::Card0,
                                    Names::Card1};
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(AD::PallixSig.GetExtraOutputName(n), expected[n]) << n;
    // Pins the first constant's actual text as well, so a change to the InstrumentVariableNames
    // value also shows here.
    EXPECT_EQ(expected[0], "SelectedHematocrit");
    EXPECT_EQ(AD::PallixSig.GetExtraOutputName(5), "");
    EXPECT_EQ(AD::PallixSig.GetExtraOutputName(-1), "");

    // PallixRef shares the base type with PallixSig but has no extra outputs, so even index 0
    // reads as empty.
    EXPECT_EQ(AD::PallixRef.GetExtraOutputCount(), 0);
    EXPECT_EQ(AD::PallixRef.GetExtraOutputName(0), "");

    // Through the base, as a caller holding either Pallix descriptor sees it.
    const CAlgorithmInterfacePallixBase& base = AD::PallixSig;
    // Called through the base reference, the call still gives PallixSig's fifth extra name.
    EXPECT_EQ(base.GetExtraOutputName(4), "Card1");
}

TEST(AlgorithmDescriptors, BaseAnswers)
{
    const Bare bare(3);
    // Id 3 gives its own entry from the base name lookup.
    EXPECT_EQ(bare.GetAlgorithmName(), "BOV");
    EXPECT_EQ(bare.GetResultCount(), 0);
    EXPECT_EQ(bare.GetResultName(0), "");
    EXPECT_EQ(bare.GetSignalCount(), 0);
    EXPECT_EQ(bare.GetSignalName(0), "");
    EXPECT_FALSE(bare.IsSeriesFlagged(0));
    // The base answers one series name for id 0, and that name is empty. The descriptors above
    // answer zero for an unused id such as 7, which the series test checks.
    EXPECT_EQ(bare.GetSeriesNameCount(0), 1);
    EXPECT_EQ(bare.GetSeriesName(0, 0), "");
    // The base reports two status names; "Quality" is the second of them, at index 1.
    EXPECT_EQ(bare.GetStatusCount(), 2);
    EXPECT_EQ(bare.GetStatusName(1), "Quality");
}

TEST(AlgorithmDescriptors, ResultCountStaysInsideItsTable)
{
    const CAlgorithmInterfaceTurbi2 tooMany(15, 25);
    // Asking for 25 results from the Turbi2 table gives a count of 20, so name 19 is the last real
    // one and 20 is empty.
    EXPECT_EQ(tooMany.GetResultCount(), 20);
    EXPECT_EQ(tooMany.GetResultName(19), "CalibResultCh1");
    EXPECT_EQ(tooMany.GetResultName(20), "");

    const CAlgorithmInterfaceTurbi2QC qc(9);
    // The one-argument QC form clamps 9 to 4, the QC table's length.
    EXPECT_EQ(qc.GetResultCount(), 4);
    EXPECT_EQ(qc.GetResultName(4), "");

    const CAlgorithmInterfaceTurbi2 negative(15, -3);
    // A negative request clamps to zero rather than wrapping, so even name 0 is empty.
    EXPECT_EQ(negative.GetResultCount(), 0);
    EXPECT_EQ(negative.GetResultName(0), "");
}

// Descriptors made and destroyed here, not only the static ones: the sanitizer build catches a
// series block that is leaked or deleted twice.
TEST(AlgorithmDescriptors, SeriesBlocksAreOwnedAndReplaced)
{
    // Static, so both arrays outlive the descriptor and everything it reads from them.
    static const std::string first[] = {"A", "B"};
    static const std::string second[] = {"C"};
    Growing growing;
    // Adds two names at id 4 with the flag set; the three checks below read back the flag, the
    // count and the second name.
    growing.AddSeries(4, 2, first, true);
    EXPECT_TRUE(growing.IsSeriesFlagged(4));
    EXPECT_EQ(growing.GetSeriesNameCount(4), 2);
    EXPECT_EQ(growing.GetSeriesName(4, 1), "B");

    // Adding id 4 again replaces the whole block: the flag, the count and the names all follow the
    // second call, and the old second name "B" is gone.
    growing.AddSeries(4, 1, second, false);
    EXPECT_FALSE(growing.IsSeriesFlagged(4));
    EXPECT_EQ(growing.GetSeriesNameCount(4), 1);
    EXPECT_EQ(growing.GetSeriesName(4, 0), "C");
    EXPECT_EQ(growing.GetSeriesName(4, 1), "");
    // An id that was never added still reports zero names after id 4 has been replaced.
    EXPECT_EQ(growing.GetSeriesNameCount(3), 0);

    // This local descriptor is constructed and destroyed inside the test, so its series blocks are
    // freed where the sanitizer can see them.
    const CAlgorithmInterfaceMheMat local;
    EXPECT_EQ(local.GetSeriesName(2, 2), "Diff no SM");
}
