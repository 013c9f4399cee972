/*
 * Exercises CInformerResultHistory against a history file on a temporary drive. It covers writing
 * one tab-separated record per result, reading records back newest first through a filter, and
 * announcing the newest entry to history observers. The fixture wires a private
 * CInformerResultData to the history, so Inform on dataInformer drives the same
 * write-then-announce path the program uses. PerformHistoryFileWrite is called directly where only
 * the file matters. FileBytes shows the raw bytes and Read and PatientIds show the parsed entries;
 * RecordingLogSink captures what the history logs, and WriteFile supplies hand-made lines to test
 * the reader.
 */
#include "results/ResultHistory.h"

#include "results/TestTypeInfo.h"

#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Parses a time in stored form. If the text is rejected, the test is failed but a time is still
// returned.
CInstrumentTime Stored(const std::string& text)
{
    CInstrumentTime time;
    EXPECT_TRUE(time.FromString(text)) << text;
    return time;
}

// Sets only the type, patient and time. Every other field keeps its default, which the writer
// leaves out or writes empty.
CDataOutput Output(int testType, const std::string& patientId, const std::string& time = "05032019 1407")
{
    CDataOutput data;
    data.testType = testType;
    data.patientId = patientId;
    data.testTime = Stored(time);
    return data;
}

// Each announcement as the patient IDs of its entries.
class RecordingHistoryObserver : public CObserverResultHistory
{
public:
    // Attaches when constructed and detaches when destroyed, so it is told only while it is in
    // scope.
    explicit RecordingHistoryObserver(CInformerResultHistory& informer) : CObserverResultHistory(&informer)
    {
        Attach();
    }
    ~RecordingHistoryObserver() override { Detach(); }

    void Update(const CHistoryUpdate& update) override
    {
        std::vector<std::string> ids;
        // texts[2] is the patient ID: the third field, after the time and the
        // type|species|hematocrit field.
        for (const CResultHistoryEntry& entry : *update.entries)
            ids.push_back(entry.texts[2]);
        announced.push_back(ids);
        // Records the value carried by each announcement; the announcement test expects 0 every
        // time.
        values.push_back(update.value);
    }

    std::vector<std::vector<std::string>> announced;
    std::vector<int> values;
};

class ResultHistory : public TempDrivesTest
{
protected:
    std::string FileBytes() const
    {
        std::ifstream in(OnDrive("history.zel"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::deque<CResultHistoryEntry> Read(const CResultHistoryFilter& filter = CResultHistoryFilter())
    {
        // Starts with three entries on purpose. A read of an empty or missing file still returns
        // nothing, which shows that ReadHistory replaces the contents instead of appending to
        // them.
        std::deque<CResultHistoryEntry> entries(3);
        history.ReadHistory(entries, filter);
        return entries;
    }

    std::vector<std::string> PatientIds(const CResultHistoryFilter& filter = CResultHistoryFilter())
    {
        std::vector<std::string> ids;
        for (const CResultHistoryEntry& entry : Read(filter))
            ids.push_back(entry.texts[2]);
        return ids;
    }

    RecordingLogSink sink;
    CInformerResultData dataInformer;
    // The history observes dataInformer, so tests reach it through Inform without touching the
    // process-wide informer.
    CInformerResultHistory history{&dataInformer};
};
} // namespace

TEST_F(ResultHistory, WritesOneTabSeparatedLineEndingInCrLfPerResult)
{
    CDataOutput ptAptt = Output(3, "Rex");
    ptAptt.species = 1;
    ptAptt.hematocrit = 40;
    ptAptt.secondText = "S7";
    ptAptt.channels[0].text = "12.3 s";
    ptAptt.channels[1].text = "80.1 s";
    ptAptt.code = 0;
    ptAptt.closingText = "end";
    // No file exists yet when this first write runs.
    ASSERT_TRUE(history.PerformHistoryFileWrite(ptAptt)) << "a missing file is made";

    CDataOutput bloodTyping = Output(5, "Bella", "06032019 0930");
    bloodTyping.species = 0;
    bloodTyping.hematocrit = 35;
    bloodTyping.channels[0].text = "POS";
    bloodTyping.code = 12;
    ASSERT_TRUE(history.PerformHistoryFileWrite(bloodTyping));
    // 101 is above the valid hematocrit range, so this third record writes an empty hematocrit
    // field.
    bloodTyping.hematocrit = 101;
    ASSERT_TRUE(history.PerformHistoryFileWrite(bloodTyping));

    // The hematocrit goes in only for a type that carries one; a species only where it is valid.
    const std::string hematocrit = GetTestTypeInfo().HasHematocrit(5) ? "35" : "";
    // Field order is: time, type|species|hematocrit, patient ID, second text, channel 0, channel
    // 1, code, closing text, then CR LF. Species 1 is kept for type 3, but species 0 is dropped
    // for type 5.
    EXPECT_EQ(FileBytes(), "05032019 1407\t3|1|\tRex\tS7\t12.3 s\t80.1 s\t0\tend\r\n"
                           "06032019 0930\t5||" +
                               hematocrit +
                               "\tBella\t\tPOS\t\t12\t\r\n"
                               "06032019 0930\t5||\tBella\t\tPOS\t\t12\t\r\n");
    // A successful write logs nothing.
    EXPECT_TRUE(sink.Entries().empty());
}

TEST_F(ResultHistory, ReadsTheKeptRecordsNewestFirstWithTheDisplayDate)
{
    // The display times are derived from stored times, so the zone is pinned to keep the expected
    // strings fixed.
    ScopedTimeZone zone("UTC");
    CDataOutput first = Output(3, "A", "05032019 1407");
    first.species = 0;
    first.code = 7;
    first.channels[0].text = "12.3 s";
    first.closingText = "c";
    CDataOutput second = Output(2, "B", "24122019 2359");
    second.species = 2;
    CDataOutput third = Output(1, "C", "01012020 0005");
    third.species = 1; // not valid for test type 1: not written
    for (const CDataOutput* data : {&first, &second, &third})
        ASSERT_TRUE(history.PerformHistoryFileWrite(*data));

    // Entries come out last-written first: C, then B, then A.
    const std::deque<CResultHistoryEntry> entries = Read();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].texts[2], "C");
    // A stored ddmmyyyy hhmm is shown as mm/dd/yyyy on a 12-hour clock, so 01012020 0005 becomes
    // 01/01/2020 12:05 AM.
    EXPECT_EQ(entries[0].texts[0], "01/01/2020 12:05 AM");
    EXPECT_EQ(entries[0].testType, 1);
    // A species that was not written reads back as 5, the default.
    EXPECT_EQ(entries[0].species, 5);
    EXPECT_EQ(entries[1].texts[0], "12/24/2019 11:59 PM");
    EXPECT_EQ(entries[1].species, 2);
    // texts[1] keeps the raw type|species|hematocrit field.
    EXPECT_EQ(entries[1].texts[1], "2|2|");

    const CResultHistoryEntry& a = entries[2];
    EXPECT_EQ(a.texts[0], "03/05/2019 02:07 PM");
    EXPECT_TRUE(a.testTime == Stored("05032019 1407"));
    EXPECT_EQ(a.texts[1], "3|0|");
    EXPECT_EQ(a.texts[2], "A");
    EXPECT_EQ(a.texts[4], "12.3 s");
    EXPECT_EQ(a.texts[6], "7");
    EXPECT_EQ(a.texts[7], "c");
    EXPECT_EQ(a.code, 7);
    EXPECT_EQ(a.testType, 3);
    EXPECT_EQ(a.species, 0);
    // A record without a hematocrit reads back as 101.
    EXPECT_EQ(a.hematocrit, 101);

    // Every line read is logged with the filter's patient ID.
    EXPECT_EQ(sink.TextsStartingWith(eLogMessage, "ResultHistory", "Patient ID with "),
              (std::vector<std::string>{"Patient ID with \"\"in:A", "Patient ID with \"\"in:B",
                                        "Patient ID with \"\"in:C"}));
}

TEST_F(ResultHistory, SkipsWhatCannotBeReadAndStopsAtAnEmptyLine)
{
    WriteFile("history.zel", "01012020 0800\t3||\tnone\t\t\t\t44\t\r\n"
                             "01012020 0801\t3|1|35\thundred\t\t\t\t100\t\r\n"
                             "01012020 0802\t3\tnegative\t\t\t\t-1\t\r\n"
                             "01012020 0803\t3|0\thighest\t\t\t\t 43\t\r\n"
                             "1012020 0804\t3||\tbad time\t\t\t\t0\t\r\n"
                             "01012020 0805\t24||\tno type\t\t\t\t0\t\r\n"
                             "01012020 0806\t12||\tcalibration\t\t\t\t0\t\r\n"
                             "01012020 0807\t6||\tplasma QC\t\t\t\t0\t\r\n"
                             "01012020 0808\t1\tshort"
                             "\r\n\r\n"
                             "01012020 0809\t3||\tafter the end\t\t\t\t0\t\r\n");
    const std::deque<CResultHistoryEntry> entries = Read();
    std::vector<std::string> ids;
    for (const CResultHistoryEntry& entry : entries)
        ids.push_back(entry.texts[2]);
    // Lines kept come out in reverse file order. The line with a seven-digit date is dropped, and
    // so are types 24, 12 and 6. Nothing after the blank line is read.
    ASSERT_EQ(ids, (std::vector<std::string>{"short", "highest", "negative", "hundred", "none"}));
    EXPECT_EQ(entries[0].texts[3], "") << "missing fields are empty";
    EXPECT_EQ(entries[0].texts[7], "");
    // " 43" parses despite its leading blank. "3|0" has no closing bar but still yields species 0
    // and no hematocrit.
    EXPECT_EQ(entries[1].code, 43);
    EXPECT_EQ(entries[1].species, 0);
    EXPECT_EQ(entries[1].hematocrit, 101);
    // A code of -1 reads as 0, and so do 100 and 44 further down, while 43 is kept. "3" with no
    // bars gives the default species.
    EXPECT_EQ(entries[2].code, 0);
    EXPECT_EQ(entries[2].species, 5);
    EXPECT_EQ(entries[3].code, 0);
    EXPECT_EQ(entries[3].species, 1);
    EXPECT_EQ(entries[3].hematocrit, 35);
    EXPECT_EQ(entries[4].code, 0);

    // Reading stops at the first empty line even when it is the very first line, so the record
    // after it is never seen.
    WriteFile("history.zel", "\r\n01012020 0800\t3||\tnone\t\t\t\t0\t\r\n");
    EXPECT_TRUE(Read().empty()) << "an empty first line";
    fs::remove(OnDrive("history.zel"));
    EXPECT_TRUE(Read().empty()) << "no file";
}

TEST_F(ResultHistory, FilterKeepsTheRecordsItSelects)
{
    // Four records one day apart, with types 3, 2, 1, 3 and codes 0, 7, 43, 0, so each filter
    // field can be checked on its own.
    WriteFile("history.zel", "01012020 0800\t3|0|\txABy\tS1\t\t\t0\t\r\n"
                             "02012020 0800\t2|2|\tPeter\tsecondX\t\t\t7\t\r\n"
                             "03012020 0800\t1||\t\xC9mile\tS3\t\t\t43\t\r\n"
                             "04012020 0800\t3|1|\tab\tAB-second\t\t\t0\t\r\n");
    // The stored time as an integer, the unit that fromTime and toTime use.
    const std::int64_t second = Stored("02012020 0800").GetTime().GetTime();
    // Builds a filter from a lambda, so each case sets only its own fields and the rest keep their
    // defaults.
    const auto filter = [](auto set)
    {
        CResultHistoryFilter f;
        set(f);
        return f;
    };
    struct Case
    {
        const char* what;
        CResultHistoryFilter filter;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {"none", CResultHistoryFilter(), {"ab", "\xC9mile", "Peter", "xABy"}},
        {"texts set but switched off",
         filter(
             [](auto& f)
             {
                 // Texts set without their switches filter nothing.
                 f.patientId = "zzz";
                 f.secondText = "zzz";
             }),
         {"ab", "\xC9mile", "Peter", "xABy"}},
        {"patient AB",
         filter(
             [](auto& f)
             {
                 // Patient IDs match as substrings with letter case ignored: AB finds both ab and
                 // xABy.
                 f.byPatientId = true;
                 f.patientId = "AB";
             }),
         {"ab", "xABy"}},
        {"empty patient", filter([](auto& f) { f.byPatientId = true; }), {"ab", "\xC9mile", "Peter", "xABy"}},
        {"accents match exactly",
         filter(
             [](auto& f)
             {
                 // The high byte is compared as it stands, so a different one fails the match even
                 // though the letters after it fold.
                 f.byPatientId = true;
                 f.patientId = "\xE9MILE";
             }),
         {}},
        {"letters fold",
         filter(
             [](auto& f)
             {
                 f.byPatientId = true;
                 f.patientId = "\xC9MILE";
             }),
         {"\xC9mile"}},
        {"second text ab",
         filter(
             [](auto& f)
             {
                 f.bySecondText = true;
                 // xABy's second text is S1, so only AB-second contains ab.
                 f.secondText = "ab";
             }),
         {"ab"}},
        {"second text",
         filter(
             [](auto& f)
             {
                 f.bySecondText = true;
                 f.secondText = "SECOND";
             }),
         {"ab", "Peter"}},
        {"from",
         filter(
             [&](auto& f)
             {
                 // Time bounds include their end: from the second record's time keeps that record
                 // and everything later.
                 f.byFromTime = true;
                 f.fromTime = second;
             }),
         {"ab", "\xC9mile", "Peter"}},
        {"to",
         filter(
             [&](auto& f)
             {
                 f.byToTime = true;
                 f.toTime = second;
             }),
         {"Peter", "xABy"}},
        {"from and to",
         filter(
             [&](auto& f)
             {
                 f.byFromTime = f.byToTime = true;
                 f.fromTime = f.toTime = second;
             }),
         {"Peter"}},
        {"one past",
         filter(
             [&](auto& f)
             {
                 f.byToTime = true;
                 // One unit before the second record's time leaves that record out.
                 f.toTime = second - 1;
             }),
         {"xABy"}},
        {"type 3",
         filter(
             [](auto& f)
             {
                 f.byTestType = true;
                 f.testTypes = {3};
             }),
         {"ab", "xABy"}},
        {"types 2 and 1",
         filter(
             [](auto& f)
             {
                 // With byTestType on, only the listed types are kept. Two types give two records,
                 // and the empty list in the "no types" case gives none.
                 f.byTestType = true;
                 f.testTypes = {2, 1};
             }),
         {"\xC9mile", "Peter"}},
        {"no types", filter([](auto& f) { f.byTestType = true; }), {}},
        {"code 0",
         filter(
             [](auto& f)
             {
                 f.byCode = true;
                 f.code = 0;
             }),
         {"ab", "xABy"}},
        {"code 44",
         filter(
             [](auto& f)
             {
                 f.byCode = true;
                 // Here 44 selects the records with codes 7 and 43, which are the two with a
                 // non-zero code.
                 f.code = 44;
             }),
         {"\xC9mile", "Peter"}},
        {"code 7",
         filter(
             [](auto& f)
             {
                 f.byCode = true;
                 f.code = 7;
             }),
         {"Peter"}},
        {"code 43",
         filter(
             [](auto& f)
             {
                 f.byCode = true;
                 f.code = 43;
             }),
         {"\xC9mile"}},
        {"code 45",
         filter(
             [](auto& f)
             {
                 f.byCode = true;
                 // Codes 45 and -1 switch the code test off, so every record is kept.
                 f.code = 45;
             }),
         {"ab", "\xC9mile", "Peter", "xABy"}},
        {"code -1",
         filter(
             [](auto& f)
             {
                 f.byCode = true;
                 f.code = -1;
             }),
         {"ab", "\xC9mile", "Peter", "xABy"}},
        {"patient and code",
         filter(
             [](auto& f)
             {
                 // Tests that are switched on must all hold. "e" matches Peter and the third
                 // record, and both have non-zero codes.
                 f.byPatientId = f.byCode = true;
                 f.patientId = "e";
                 f.code = 44;
             }),
         {"\xC9mile", "Peter"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PatientIds(c.filter), c.ids) << c.what;
}

// Patient IDs come from analyzers: a TAB, CR or LF in one must not break its record or the ones
// after it.
TEST_F(ResultHistory, ControlCharactersInTextsBecomeBlanks)
{
    CDataOutput data = Output(3, "a\tb\r\nc");
    data.secondText = "x\ty";
    // Giving the length explicitly keeps the second byte, the embedded NUL of the next line's
    // channel 1 text.
    data.channels[0].text = std::string("1\r", 2);
    data.channels[1].text = std::string("2\0", 2);
    data.closingText = "z\n";
    ASSERT_TRUE(history.PerformHistoryFileWrite(data));
    ASSERT_TRUE(history.PerformHistoryFileWrite(Output(3, "next")));

    // Each TAB, CR, LF or NUL becomes one blank, so the CR LF in the patient ID leaves two blanks
    // before c.
    EXPECT_EQ(FileBytes(), "05032019 1407\t3||\ta b  c\tx y\t1 \t2 \t0\tz \r\n"
                           "05032019 1407\t3||\tnext\t\t\t\t0\t\r\n");
    EXPECT_EQ(PatientIds(), (std::vector<std::string>{"next", "a b  c"}));
}

// A line the reader cannot take whole would hide every newer record.
TEST_F(ResultHistory, LongTextsAreCutSoThatTheLineCanBeRead)
{
    CDataOutput data = Output(3, std::string(700, 'p'));
    data.secondText = "short";
    data.channels[0].text = "12.3 s";
    data.closingText = std::string(800, 'c');
    ASSERT_TRUE(history.PerformHistoryFileWrite(data));
    ASSERT_TRUE(history.PerformHistoryFileWrite(Output(3, "newer")));

    std::istringstream lines(FileBytes());
    std::string line;
    std::getline(lines, line);
    // getline ends only at LF, so the CR stays on the line it returns.
    EXPECT_EQ(line.size(), 999u + 1u) << "999 characters and the CR";
    const std::deque<CResultHistoryEntry> entries = Read();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].texts[2], "newer");
    const CResultHistoryEntry& cut = entries[1];
    EXPECT_EQ(cut.texts[3], "short") << "short texts stay whole";
    EXPECT_EQ(cut.texts[4], "12.3 s");
    // Only the two long texts are cut, both to the same length. The patient ID keeps at least 400
    // of its 700 characters.
    EXPECT_EQ(cut.texts[2].find_first_not_of('p'), std::string::npos);
    EXPECT_EQ(cut.texts[7].find_first_not_of('c'), std::string::npos);
    EXPECT_GE(cut.texts[2].size(), 400u);
    EXPECT_EQ(cut.texts[2].size(), cut.texts[7].size());
}

TEST_F(ResultHistory, AResultThatCouldNotBeWrittenIsReportedAndNotAnnounced)
{
    // Attached before the failing Inform, so any announcement would be seen.
    RecordingHistoryObserver observer(history);
    // A folder in the file's place: the file cannot be opened at all.
    fs::create_directories(OnDrive("history.zel"));
    WriteFile("history.zel/kept", "x");
    dataInformer.Inform(Output(3, "lost"));
    EXPECT_TRUE(observer.announced.empty());
    // Logged exactly once, with the path as the history names it.
    EXPECT_EQ(sink.Count(eLogError, "ResultHistory", "Could not append to history file: d:/history.zel"), 1);
    EXPECT_TRUE(fs::exists(OnDrive("history.zel/kept"))) << "nothing is emptied";
}

// The file opens for appending, but the record does not fit: the older records stay, and none of
// them is announced in place of the lost one.
TEST_F(ResultHistory, AResultThatCouldNotBeAppendedAnnouncesNothing)
{
    ASSERT_TRUE(history.PerformHistoryFileWrite(Output(3, "older")));
    const std::string before = FileBytes();
    RecordingHistoryObserver observer(history);
    {
        // Caps the file at its present size, so the new record does not fit. The cap ends with
        // this block.
        FileSizeLimit limit(before.size());
        dataInformer.Inform(Output(3, "lost"));
    }
    EXPECT_TRUE(observer.announced.empty());
    EXPECT_EQ(sink.Count(eLogError, "ResultHistory", "Could not append to history file: d:/history.zel"), 1);
    // The older records stay byte for byte.
    EXPECT_EQ(FileBytes(), before);

    // With the cap gone, the next write succeeds and only that result is announced.
    dataInformer.Inform(Output(3, "written"));
    EXPECT_EQ(observer.announced, (std::vector<std::vector<std::string>>{{"written"}}));
}

TEST_F(ResultHistory, EachWrittenResultAnnouncesTheNewestEntryExceptCalibrations)
{
    RecordingHistoryObserver observer(history);
    // Called before any write: an empty history gives nothing to announce.
    history.PublishNewestEntry();
    EXPECT_TRUE(observer.announced.empty()) << "an empty history announces nothing";

    dataInformer.Inform(Output(3, "A"));
    // A type 12 result is written but not announced. The reader also skips type 12, so it is
    // missing from PatientIds as well.
    dataInformer.Inform(Output(12, "calibration"));
    dataInformer.Inform(Output(2, "B"));
    dataInformer.Inform(Output(3, "C"));
    EXPECT_EQ(observer.announced, (std::vector<std::vector<std::string>>{{"A"}, {"B"}, {"C"}}));
    EXPECT_EQ(observer.values, (std::vector<int>{0, 0, 0}));
    EXPECT_NE(FileBytes().find("\tcalibration\t"), std::string::npos) << "written all the same";
    EXPECT_EQ(PatientIds(), (std::vector<std::string>{"C", "B", "A"}));

    // Announces the newest readable entry again on demand.
    history.PublishNewestEntry();
    EXPECT_EQ(observer.announced.back(), std::vector<std::string>{"C"});
}

TEST_F(ResultHistory, DeletesTheFile)
{
    ASSERT_TRUE(history.PerformHistoryFileWrite(Output(3, "A")));
    // Deleting an existing file logs nothing. A second delete, with no file left, logs one
    // warning, and reading then yields nothing.
    history.DeleteHistoryFile();
    EXPECT_FALSE(fs::exists(OnDrive("history.zel")));
    EXPECT_TRUE(sink.Entries().empty());

    history.DeleteHistoryFile();
    EXPECT_EQ(sink.Count(eLogWarning, "ResultHistory", "Could not delete history file"), 1);
    EXPECT_TRUE(Read().empty());
}

TEST(ResultHistorySingleton, ObservesTheProgramsDataOutputs)
{
    CInformerResultHistory* history = CSingleton<CInformerResultHistory>::Instance();
    ASSERT_NE(history, nullptr);
    // The history is looked up through the CObserver base it is registered as, which shows that
    // the process-wide data informer feeds it.
    const auto members = CSingleton<CInformerResultData>::Instance()->GetMembers();
    EXPECT_NE(std::find(members.begin(), members.end(),
                        static_cast<CObserver<CObserverResultData, const CDataOutput>*>(history)),
              members.end());
}
