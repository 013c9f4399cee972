/*
 * Describes, for each analyzer algorithm, the names of its results, signals, plotted series and
 * statuses. CAlgorithmInterface answers with defaults: no results or signals, two status names,
 * and a name looked up by algorithm id. CAlgorithmInterfaceEx points its result and signal blocks
 * into the static name tables below. It keeps one heap-allocated block per series id in a
 * CSeriesList, which owns those blocks, and each subclass constructor picks its tables and adds
 * its series. The finished descriptors are the const objects in AlgorithmDescriptors, defined
 * after the tables they point into; the index-based name lookups return an empty name when out of
 * range.
 */
#include "results/AlgorithmDescriptors.h"

#include "foundation/InstrumentVariableNames.h"

#include <cstddef>
#include <iterator>

namespace
{
// The name tables come before the descriptors that point into them, so they are made first.
const std::string AlgorithmNames[] = {
    "1EaX",     "Split",  "CBE",        "BOV",     "BOV2",     "Fit",        "TripleA",
    "MHE_FYS",  "Blank",  "Pallix Ref", "MHE_MAT", "Turbi",    "Pallix Sig", "MoldRefG",
    "MoldSigG", "Turbi2", "Turbi2M",    "Turbi2C", "MoldProx", "Mold_LB",    "Turbi2QC",
    "Noise",    "BtfRef", "BtfSig",     "Tulm",    "TulmaroM", "Tulmaro",
};
// 27 names, so ids 0 to 26 have names. For example, id 8 is "Blank" and id 22 is "BtfRef",
// matching the descriptors below.
constexpr unsigned AlgorithmNameCount = std::size(AlgorithmNames);

const std::string StatusNames[] = {"Status", "Quality"};

const std::string BlankSignals[] = {"Raw Signal"};
const std::string BlankSeries0[] = {"Raw Signal"};

// BtfRef shows the first 12 of these 20, up to "Coef"; BtfSig shows all of them.
const std::string BtfResults[] = {
    "Blood-In Index", "Blood-In Time", "Iend",     "Tend",       "Idrop2",      "Tdrop2",       "Imin",
    "Tmin",           "Imax",          "Tmax",     "Area",       "Coef",        "DiffSampleIn", "DiffMin",
    "DiffMax",        "DiffTime",      "DiffArea", "ResultAorB", "ResultBorAB", "Result",
};
const std::string BtfSignals[] = {"Norm", "Der1"};
const std::string BtfSeries0[] = {"Norm", "Func"};
const std::string BtfASeries1[] = {"Der1"};
const std::string BtfBSeries1[] = {"Der1", "DerNorm"};

// 25 results; the first 24 match PallixSigResults, and only the 25th differs.
const std::string PallixRefResults[] = {
    "Blood-In Index", "Blood-In Time", "Initial I0", "Imin",         "Tmin", "IndexMin", "FitI0",
    "FitI1",          "FitT0",         "FitT1",      "FitT2",        "FitA", "Index0",   "Index1",
    "Index2",         "Imax",          "Tmax",       "IndexMax",     "I3",   "T3",       "Index3",
    "Area",           "IMaxQC",        "TFlowQC",    "SampleInDiff",
};
const std::string PallixSigResults[] = {
    "Blood-In Index", "Blood-In Time", "Initial I0", "Imin",      "Tmin",    "IndexMin",   "FitI0",
    "FitI1",          "FitT0",         "FitT1",      "FitT2",     "FitA",    "Index0",     "Index1",
    "Index2",         "Imax",          "Tmax",       "IndexMax",  "I3",      "T3",         "Index3",
    "Area",           "IMaxQC",        "TFlowQC",    "SubArea",   "SubImax", "SubTmax",    "SubIndexMax",
    "SubI3",          "LikelyNeg",     "LikelyInc",  "LikelyPos", "BinaryZ", "Blood Type",
};
// Pallix Ref takes the first three.
const std::string PallixSignals[] = {"Norm", "Der1", "Diff", "Channel Compare"};
// Series 0 to 2 are shared by both Pallix descriptors; series 3 belongs to Pallix Sig alone.
const std::string PallixSeries0[] = {"Norm", "Func", "Fit"};
const std::string PallixSeries1[] = {"Der1"};
const std::string PallixSeries2[] = {"Diff"};
const std::string PallixSigSeries3[] = {"Diff", "MaxDiff"};
// The blood-typing parameters that the analyzer reports beside the algorithm's own results.
const std::string PallixSigExtraOutputs[] = {
    InstrumentVariableNames::SelectedHematocrit,
    InstrumentVariableNames::Operator,
    InstrumentVariableNames::Comment,
    InstrumentVariableNames::Card0,
    InstrumentVariableNames::Card1,
};

// 19 results for MHE_FYS against 30 for MHE_MAT; the first 15 names match.
const std::string MheFysResults[] = {
    "Blood-In Index",  "Blood-In Time", "Clot Index", "Result",    "Clot Time Actual",
    "Clot Time Phys.", "FAS Index",     "FAS Time",   "MDS Index", "MDS Time",
    "Res(IN)",         "Res(BI)",       "Res(FA)",    "Res(MD)",   "Blood Out",
    "Clot Strength",   "Clot Speed",    "Adjustment", "Species",
};
const std::string MheMatResults[] = {
    "Blood-In Index",  "Blood-In Time", "Clot Index",    "Result",        "Clot Time Actual",
    "Clot Time Phys.", "FAS Index",     "FAS Time",      "MDS Index",     "MDS Time",
    "Res(IN)",         "Res(BI)",       "Res(FA)",       "Res(MD)",       "Blood Out",
    "Blood-in Diff",   "HCT",           "Clot Strength", "Clot Speed",    "Adjustment",
    "Species",         "FlatTime",      "FitDTfas",      "FitDtmds",      "FitA",
    "FitC1",           "FitC2",         "FitN1",         "FitIterations", "FitErrorCode",
};
const std::string MheSignals[] = {"Norm", "Der1", "Diff", "Blood Out"};
const std::string MheSeries0[] = {"Norm", "ReCalc", "Fit", "Fit BI", "Fit BO"};
const std::string MheSeries1[] = {"Der1", "Der1Fit"};
// The two descriptors really do spell this curve differently.
const std::string MheFysSeries2[] = {"Guide", "Diff", "Diffno SM", "S-Fit"};
const std::string MheMatSeries2[] = {"Guide", "Diff", "Diff no SM", "S-Fit"};
const std::string MheSeries3[] = {"BO SignFitDiff", "BO DerivRatio"};

const std::string NoiseResults[] = {
    "Start Index", "Start Time",   "BIN Time",     "FAS Time",     "MDS Time",  "BOS Time",
    "BOE Time",    "Residue Norm", "Residue Der1", "Residue Der2", "Flow time", "Fail flags",
};
const std::string NoiseSignals[] = {"Raw Signal", "Norm", "Der1", "Der2"};
const std::string NoiseSeries0[] = {"Raw Signal"};
const std::string NoiseSeries1[] = {"Norm", "ReCalc", "Fit", "ReFit"};
const std::string NoiseSeries2[] = {"Der1", "Der1Fit"};
const std::string NoiseSeries3[] = {"Der2", "Der2Fit"};

// Turbi2 takes the first 15 (through "Fibrinogen"), Turbi2M 16 (through "Result"), and Turbi2C all
// 20, calibration names included.
const std::string Turbi2Results[] = {
    "Blood-In Index",
    "Blood-In Time",
    "I0",
    "I1",
    "T0",
    "T1",
    "A",
    "K1",
    "K2",
    "V",
    "Absorption",
    "Calibration",
    "Noise",
    "AdaptiveFibReject",
    "Fibrinogen",
    "Result",
    "CalibNo",
    "CalibBatchFib",
    "CalibResultCh0",
    "CalibResultCh1",
};
// Turbi2QC3 shows the first three and Turbi2QC4 all four.
const std::string Turbi2QCResults[] = {"DeltaFlow", "Calibration", "Fibrinogen", "Result"};
const std::string Turbi2Signals[] = {"Raw Signal", "Der1", "Scale"};
const std::string Turbi2Series0[] = {"RawRaw Signal", "RawFunc", "RawFit"};
const std::string Turbi2Series1[] = {"Der1Abs", "Der1"};
const std::string Turbi2Series2[] = {"ScaleFunc", "ScaleFit", "ScaleA"};

// The single empty string that every missed name lookup returns.
const std::string EmptyText;

// Indexes come from the analyzers' data: a negative one must miss as surely as a large one.
bool IsBelow(int index, int count)
{
    // A negative index becomes a very large unsigned value, so IsBelow(-1, 4) is false, just as
    // IsBelow(4, 4) is.
    return static_cast<unsigned>(index) < static_cast<unsigned>(count);
}

std::string NameAt(const CAlgorithmInfoBlock& block, int index)
{
    // A block with count 0 and null names, such as Blank's results, never touches its names.
    return IsBelow(index, block.count) ? block.names[index] : EmptyText;
}

// The length comes from the array's type, so a table and its count cannot drift apart.
template <std::size_t N> int CountOf(const std::string (&)[N])
{
    return static_cast<int>(N);
}

// The counts that callers choose must stay inside the table they select from.
template <std::size_t N> int ClampCount(int count, const std::string (&table)[N])
{
    // Example: -3 gives 0, and 25 against the 20 Turbi2 results gives 20. Counts already in range
    // pass unchanged.
    return count < 0 ? 0 : (count > CountOf(table) ? CountOf(table) : count);
}
} // namespace

// The base describes an algorithm with no results, signals or series names; only statuses and the
// algorithm name are filled in.
int CAlgorithmInterface::GetResultCount() const
{
    return 0;
}

std::string CAlgorithmInterface::GetResultName(int) const
{
    return EmptyText;
}

int CAlgorithmInterface::GetSignalCount() const
{
    return 0;
}

std::string CAlgorithmInterface::GetSignalName(int) const
{
    return EmptyText;
}

bool CAlgorithmInterface::IsSeriesFlagged(unsigned long) const
{
    return false;
}

// Every series id reports one name, which GetSeriesName gives as empty.
int CAlgorithmInterface::GetSeriesNameCount(unsigned long) const
{
    return 1;
}

std::string CAlgorithmInterface::GetSeriesName(unsigned long, int) const
{
    return EmptyText;
}

int CAlgorithmInterface::GetStatusCount() const
{
    return 2;
}

std::string CAlgorithmInterface::GetStatusName(int index) const
{
    // The count comes from the virtual GetStatusCount, so a subclass returning 0, as Blank and
    // Turbi2QC do, makes every index miss.
    return IsBelow(index, GetStatusCount()) ? StatusNames[index] : EmptyText;
}

std::string CAlgorithmInterface::GetAlgorithmName() const
{
    // The unsigned cast also sends a negative id past the count, so any id outside 0 to 26 gets
    // the name at index 0.
    const unsigned id = static_cast<unsigned>(GetAlgorithmId());
    return AlgorithmNames[id < AlgorithmNameCount ? id : 0];
}

int CAlgorithmInterface::GetAlgorithmId() const
{
    return algorithmId;
}

CAlgorithmInterfaceEx::CSeriesList::CSeriesList(const CAlgorithmSeriesBlock* noSeries)
    : CEnumObjectList(noSeries)
{
}

// The list owns every block that AddSeries stored and frees them all with the descriptor.
CAlgorithmInterfaceEx::CSeriesList::~CSeriesList()
{
    for (auto& entry : m_map)
        delete entry.second;
}

void CAlgorithmInterfaceEx::CSeriesList::Store(unsigned long seriesId, const CAlgorithmSeriesBlock* block)
{
    // Storing under an id already used frees the earlier block and keeps the new one, so a
    // repeated AddSeries replaces rather than leaks.
    const CAlgorithmSeriesBlock*& slot = m_map[seriesId];
    delete slot;
    slot = block;
}

// The blocks keep the tables' pointers and counts, not copies, which is why every table is a
// namespace-scope array that outlives the descriptors.
CAlgorithmInterfaceEx::CAlgorithmInterfaceEx(int algorithmId, int resultCount, const std::string* resultNames,
                                             int signalCount, const std::string* signalNames)
    : CAlgorithmInterface(algorithmId), results{resultCount, resultNames}, signals{signalCount, signalNames},
      series(&noSeries)
{
}

int CAlgorithmInterfaceEx::GetResultCount() const
{
    return results.count;
}

std::string CAlgorithmInterfaceEx::GetResultName(int index) const
{
    return NameAt(results, index);
}

int CAlgorithmInterfaceEx::GetSignalCount() const
{
    return signals.count;
}

std::string CAlgorithmInterfaceEx::GetSignalName(int index) const
{
    return NameAt(signals, index);
}

bool CAlgorithmInterfaceEx::IsSeriesFlagged(unsigned long seriesId) const
{
    return series.Lookup(seriesId)->flag;
}

int CAlgorithmInterfaceEx::GetSeriesNameCount(unsigned long seriesId) const
{
    return series.Lookup(seriesId)->count;
}

std::string CAlgorithmInterfaceEx::GetSeriesName(unsigned long seriesId, int index) const
{
    // The index is checked against that series block's own count.
    return NameAt(*series.Lookup(seriesId), index);
}

// Builds a heap block naming count entries from names and gives it to the series list, which then
// owns it.
void CAlgorithmInterfaceEx::AddSeries(unsigned long seriesId, int count, const std::string* names, bool flag)
{
    auto* block = new CAlgorithmSeriesBlock;
    block->count = count;
    block->names = names;
    block->flag = flag;
    series.Store(seriesId, block);
}

// Id 8 names this descriptor "Blank": no result table, one raw signal and one series.
CAlgorithmInterfaceBlank::CAlgorithmInterfaceBlank()
    : CAlgorithmInterfaceEx(8, 0, nullptr, CountOf(BlankSignals), BlankSignals)
{
    AddSeries(0, CountOf(BlankSeries0), BlankSeries0, false);
}

// Blank reports no statuses in place of the base two.
int CAlgorithmInterfaceBlank::GetStatusCount() const
{
    return 0;
}

// Both Btf descriptors share the result table and series 0; they differ in how many results they
// show and in series 1.
CAlgorithmInterfaceBtfBase::CAlgorithmInterfaceBtfBase(int algorithmId, int resultCount)
    : CAlgorithmInterfaceEx(algorithmId, resultCount, BtfResults, CountOf(BtfSignals), BtfSignals)
{
    AddSeries(0, CountOf(BtfSeries0), BtfSeries0, false);
}

// Id 22, "BtfRef", shows only the first 12 results.
CAlgorithmInterfaceBtfA::CAlgorithmInterfaceBtfA() : CAlgorithmInterfaceBtfBase(22, 12)
{
    AddSeries(1, CountOf(BtfASeries1), BtfASeries1, false);
}

// Id 23, "BtfSig", shows all 20 results and adds a normalised derivative to series 1.
CAlgorithmInterfaceBtfB::CAlgorithmInterfaceBtfB() : CAlgorithmInterfaceBtfBase(23, CountOf(BtfResults))
{
    AddSeries(1, CountOf(BtfBSeries1), BtfBSeries1, false);
}

// signalCount chooses how much of the shared four-entry signal table a Pallix descriptor shows.
CAlgorithmInterfacePallixBase::CAlgorithmInterfacePallixBase(int algorithmId, int resultCount,
                                                             const std::string* resultNames, int signalCount)
    : CAlgorithmInterfaceEx(algorithmId, resultCount, resultNames, signalCount, PallixSignals)
{
    AddSeries(0, CountOf(PallixSeries0), PallixSeries0, false);
    AddSeries(1, CountOf(PallixSeries1), PallixSeries1, false);
    AddSeries(2, CountOf(PallixSeries2), PallixSeries2, false);
}

int CAlgorithmInterfacePallixBase::GetExtraOutputCount() const
{
    return 0;
}

// The base has no extra outputs, so every index gives an empty name.
std::string CAlgorithmInterfacePallixBase::GetExtraOutputName(int) const
{
    return EmptyText;
}

// Id 9, "Pallix Ref", shows three signals, which leaves "Channel Compare" out.
CAlgorithmInterfacePallixRef::CAlgorithmInterfacePallixRef()
    : CAlgorithmInterfacePallixBase(9, CountOf(PallixRefResults), PallixRefResults, 3)
{
}

// Id 12, "Pallix Sig", shows all four signals and the extra series 3.
CAlgorithmInterfacePallixSig::CAlgorithmInterfacePallixSig()
    : CAlgorithmInterfacePallixBase(12, CountOf(PallixSigResults), PallixSigResults, CountOf(PallixSignals))
{
    AddSeries(3, CountOf(PallixSigSeries3), PallixSigSeries3, false);
}

int CAlgorithmInterfacePallixSig::GetExtraOutputCount() const
{
    return CountOf(PallixSigExtraOutputs);
}

std::string CAlgorithmInterfacePallixSig::GetExtraOutputName(int index) const
{
    // Indexes 0 to 4 name the five extra outputs; any other index falls back to the base's empty
    // name.
    if (IsBelow(index, GetExtraOutputCount()))
        return PallixSigExtraOutputs[index];
    return CAlgorithmInterfacePallixBase::GetExtraOutputName(index);
}

// Id 7, "MHE_FYS", differs from MHE_MAT only in its result table and its series 2 table.
CAlgorithmInterfaceMheFys::CAlgorithmInterfaceMheFys()
    : CAlgorithmInterfaceEx(7, CountOf(MheFysResults), MheFysResults, CountOf(MheSignals), MheSignals)
{
    AddSeries(0, CountOf(MheSeries0), MheSeries0, false);
    AddSeries(1, CountOf(MheSeries1), MheSeries1, false);
    AddSeries(2, CountOf(MheFysSeries2), MheFysSeries2, false);
    AddSeries(3, CountOf(MheSeries3), MheSeries3, false);
}

// Id 10, "MHE_MAT", has 30 results over the shared signals and series 0, 1 and 3.
CAlgorithmInterfaceMheMat::CAlgorithmInterfaceMheMat()
    : CAlgorithmInterfaceEx(10, CountOf(MheMatResults), MheMatResults, CountOf(MheSignals), MheSignals)
{
    AddSeries(0, CountOf(MheSeries0), MheSeries0, false);
    AddSeries(1, CountOf(MheSeries1), MheSeries1, false);
    AddSeries(2, CountOf(MheMatSeries2), MheMatSeries2, false);
    AddSeries(3, CountOf(MheSeries3), MheSeries3, false);
}

// Id 21, "Noise": 12 results and four signals, each with a series of its own.
CAlgorithmInterfaceNoise::CAlgorithmInterfaceNoise()
    : CAlgorithmInterfaceEx(21, CountOf(NoiseResults), NoiseResults, CountOf(NoiseSignals), NoiseSignals)
{
    AddSeries(0, CountOf(NoiseSeries0), NoiseSeries0, false);
    AddSeries(1, CountOf(NoiseSeries1), NoiseSeries1, false);
    AddSeries(2, CountOf(NoiseSeries2), NoiseSeries2, false);
    AddSeries(3, CountOf(NoiseSeries3), NoiseSeries3, false);
}

// The two-argument form clamps the count against the 20-entry Turbi2 table and delegates. The
// three-argument form lets Turbi2QC pass its own table with a count already clamped.
CAlgorithmInterfaceTurbi2::CAlgorithmInterfaceTurbi2(int algorithmId, int resultCount)
    : CAlgorithmInterfaceTurbi2(algorithmId, ClampCount(resultCount, Turbi2Results), Turbi2Results)
{
}

CAlgorithmInterfaceTurbi2::CAlgorithmInterfaceTurbi2(int algorithmId, int resultCount,
                                                     const std::string* resultNames)
    : CAlgorithmInterfaceEx(algorithmId, resultCount, resultNames, CountOf(Turbi2Signals), Turbi2Signals)
{
    AddSeries(0, CountOf(Turbi2Series0), Turbi2Series0, false);
    AddSeries(1, CountOf(Turbi2Series1), Turbi2Series1, false);
    AddSeries(2, CountOf(Turbi2Series2), Turbi2Series2, false);
}

// Id 20, "Turbi2QC", reuses the Turbi2 signals and series with the four QC result names.
CAlgorithmInterfaceTurbi2QC::CAlgorithmInterfaceTurbi2QC(int resultCount)
    : CAlgorithmInterfaceTurbi2(20, ClampCount(resultCount, Turbi2QCResults), Turbi2QCResults)
{
}

// Turbi2QC reports no statuses in place of the base two.
int CAlgorithmInterfaceTurbi2QC::GetStatusCount() const
{
    return 0;
}

namespace AlgorithmDescriptors
{
// These const globals are built during static initialisation after every table above, since they
// come later in the same file.
const CAlgorithmInterfaceBlank Blank;
const CAlgorithmInterfaceBtfA BtfRef;
const CAlgorithmInterfaceBtfB BtfSig;
const CAlgorithmInterfacePallixRef PallixRef;
const CAlgorithmInterfacePallixSig PallixSig;
const CAlgorithmInterfaceMheFys MheFys;
const CAlgorithmInterfaceMheMat MheMat;
const CAlgorithmInterfaceNoise Noise;
// Id 15 with 15 results; Turbi2M and Turbi2C differ only in id and in how many Turbi2 results they
// show.
const CAlgorithmInterfaceTurbi2 Turbi2(15, 15);
const CAlgorithmInterfaceTurbi2 Turbi2M(16, 16);
const CAlgorithmInterfaceTurbi2 Turbi2C(17, 20);
const CAlgorithmInterfaceTurbi2QC Turbi2QC3(3);
const CAlgorithmInterfaceTurbi2QC Turbi2QC4(4);
} // namespace AlgorithmDescriptors
