/*
 * Appends each announced data output as one TAB-separated line to the history file, reads the file
 * back through a filter, and deletes it, each step under the shared history mutex. Update writes
 * first and only then, for a non-calibration type, has the informer re-read the file and announce
 * its newest entry, so the announcement comes from the file, not from the data output. Composing a
 * record blanks separator characters and shortens texts so the line stays within the reader's line
 * length. Reading splits the fields, parses the type field and the time, and drops records that
 * fail the type checks or the filter.
 */
#include "results/ResultHistory.h"

#include "foundation/StoragePaths.h"
#include "foundation/StringHelpers.h"
#include "foundation/TextFile.h"
#include "results/TestTypeInfo.h"
#include "results/VirginizeResultHistory.h"

#include <algorithm>
#include <charconv>

namespace
{
constexpr unsigned int MaxLineLength = 1000;
// The longest line the reader takes whole, line end not counted.
constexpr size_t MaxRecordLength = MaxLineLength - 1;
constexpr int FieldCount = 8;
constexpr int HighestCode = 43;
// The filter code that keeps every code but 0.
constexpr int AnyErrorCode = 44;
constexpr unsigned int MaxHematocrit = 100;

// A missing piece reads as the empty text.
std::string Piece(const std::vector<std::string>& pieces, size_t index)
{
    return index < pieces.size() ? pieces[index] : std::string();
}

// The texts come from analyzers: a TAB, CR or LF would split the record or end it early, and a
// NUL would cut the line when read, so each becomes a blank.
std::string FieldText(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n' || c == '\0'; },
        ' ');
    return text;
}

// Cuts the longest texts, as little as needed, until they fit in the room together; the short
// ones stay whole.
void FitTexts(std::vector<std::string*>& texts, size_t room)
{
    size_t total = 0;
    size_t longest = 0;
    for (const std::string* text : texts)
    {
        total += text->size();
        longest = std::max(longest, text->size());
    }
    if (total <= room)
        return;
    // Lowers one common cap from the longest length until the capped sum fits. Lengths 10, 4 and 2
    // in a room of 12 stop at cap 6 (6+4+2), so only the 10 is cut. A room of 0 empties every
    // text.
    size_t cap = longest;
    while (cap > 0)
    {
        size_t sum = 0;
        for (const std::string* text : texts)
            sum += std::min(text->size(), cap);
        if (sum <= room)
            break;
        --cap;
    }
    for (std::string* text : texts)
    {
        if (text->size() > cap)
            text->resize(cap);
    }
}

std::string Lowered(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool Contains(const std::string& text, const std::string& part)
{
    return Lowered(text).find(Lowered(part)) != std::string::npos;
}

bool CodeKept(int code, int filterCode)
{
    if (filterCode == 0)
        return code == 0;
    if (filterCode == AnyErrorCode)
        return code != 0;
    if (filterCode >= 1 && filterCode <= HighestCode)
        return code == filterCode;
    // Any other filter code, negative or above 44, keeps every record.
    return true;
}

std::string ComposeRecord(const CDataOutput& data)
{
    CTestTypeInfoBase& info = GetTestTypeInfo();
    std::string typeField = ToString(data.testType) + "|";
    // Species and hematocrit are written only when valid for the type. Otherwise their pieces stay
    // empty, and the reader turns them into 5 and 101.
    if (info.IsSpeciesValid(data.testType, data.species))
        typeField += ToString(data.species);
    typeField += "|";
    if (info.HasHematocrit(data.testType) && data.hematocrit <= MaxHematocrit)
        typeField += ToString(data.hematocrit);

    std::string patientId = FieldText(data.patientId);
    std::string secondText = FieldText(data.secondText);
    std::string channel0 = FieldText(data.GetChannelText(0));
    std::string channel1 = FieldText(data.GetChannelText(1));
    std::string closingText = FieldText(data.closingText);
    const std::string time = data.testTime.ToString();
    const std::string code = ToString(data.code);

    // A longer line would end every later read of the file.
    const size_t fixed = time.size() + typeField.size() + code.size() + (FieldCount - 1);
    std::vector<std::string*> texts = {&patientId, &secondText, &channel0, &channel1, &closingText};
    // The fixed fields take their room first. If they alone reach the record length, the room is 0
    // and all five texts are emptied.
    FitTexts(texts, MaxRecordLength > fixed ? MaxRecordLength - fixed : 0);

    const std::string tab(1, '\t');
    return time + tab + typeField + tab + patientId + tab + secondText + tab + channel0 + tab + channel1 +
           tab + code + tab + closingText;
}
} // namespace

CResultHistory::CResultHistory(CInformerResultData* dataInformer)
    : CObserverResultData(dataInformer), m_mutex(ResultHistoryMutex), m_logClient(ResultHistoryLogClient)
{
}

void CResultHistory::Update(const CDataOutput& data)
{
    if (!PerformHistoryFileWrite(data))
        return;
    if (!GetTestTypeInfo().IsCalibrationType(data.testType))
        PublishNewestEntry();
}

bool CResultHistory::PerformHistoryFileWrite(const CDataOutput& data)
{
    // The lock covers open, write and close, so a read or delete never sees a half-written line.
    Critical lock(&m_mutex);
    m_logClient.Trace1("PerformHistoryFileWrite begin");
    const std::string path = GetHistoryFilePath();
    bool written = false;
    TTextFileWriter writer;
    // Never opened emptied as a fallback: that would wipe the history.
    if (writer.Open(path, std::ios_base::out | std::ios_base::app | std::ios_base::binary))
    {
        writer.WriteLine(ComposeRecord(data));
        writer.Close();
        // Success is checked after Close, so a failure while flushing also counts as not written.
        written = !writer.Fail();
    }
    if (!written)
        m_logClient.Error("Could not append to history file: " + path);
    m_logClient.Trace1("PerformHistoryFileWrite end");
    return written;
}

void CResultHistory::ReadHistory(std::deque<CResultHistoryEntry>& entries, const CResultHistoryFilter& filter)
{
    Critical lock(&m_mutex);
    m_logClient.Trace1("ReadHistory begin");
    entries.clear();

    TTextFileReader reader(MaxLineLength);
    if (reader.Open(GetHistoryFilePath()))
    {
        CTestTypeInfoBase& info = GetTestTypeInfo();
        while (!reader.IsEof())
        {
            const std::string line = reader.ReadLine();
            // An empty line ends the reading, so records after it are never read.
            if (line.empty())
                break;

            CResultHistoryEntry entry;
            const std::vector<std::string> fields = Split(line, '\t');
            // Missing fields read as empty texts; fields past the eighth are ignored.
            for (int n = 0; n < FieldCount; ++n)
                entry.texts[n] = Piece(fields, static_cast<size_t>(n));

            m_logClient.Message("Patient ID with \"" + filter.patientId + "\"in:" + entry.texts[2]);
            if (filter.byPatientId && !Contains(entry.texts[2], filter.patientId))
                continue;
            if (filter.bySecondText && !Contains(entry.texts[3], filter.secondText))
                continue;

            const std::vector<std::string> pieces = Split(entry.texts[1], '|');
            entry.testType = LeadingInt(Piece(pieces, 0));
            // These type checks run before the type filter, so calibration records are dropped
            // even when the filter lists their type.
            if (!info.IsEnabled(entry.testType) || !info.IsRecognisedType(entry.testType) ||
                info.IsCalibrationType(entry.testType))
                continue;
            if (filter.byTestType && std::find(filter.testTypes.begin(), filter.testTypes.end(),
                                               entry.testType) == filter.testTypes.end())
                continue;
            const std::string species = Piece(pieces, 1);
            // Empty pieces restore the none values 5 and 101 that the writer left out.
            entry.species = species.empty() ? 5 : LeadingInt(species);
            const std::string hematocrit = Piece(pieces, 2);
            entry.hematocrit = hematocrit.empty() ? 101 : LeadingInt(hematocrit);

            // A record whose time cannot be parsed is dropped; text 0 is replaced by the display
            // form only after parsing succeeds.
            if (!entry.testTime.FromString(entry.texts[0]))
                continue;
            entry.texts[0] = entry.testTime.ToDisplayString();
            const std::int64_t seconds = entry.testTime.GetTime().GetTime();
            if (filter.byFromTime && seconds < filter.fromTime)
                continue;
            if (filter.byToTime && seconds > filter.toTime)
                continue;

            const int code = entry.texts[6].empty() ? 0 : LeadingInt(entry.texts[6]);
            // Codes outside 0 to 43 read as 0, so such a record passes a filter for code 0.
            entry.code = code >= 0 && code <= HighestCode ? code : 0;
            if (filter.byCode && !CodeKept(entry.code, filter.code))
                continue;

            // Records are appended oldest first, so pushing each to the front yields newest first.
            entries.push_front(entry);
        }
        reader.Close();
    }
    m_logClient.Trace1("ReadHistory end");
}

void CResultHistory::DeleteHistoryFile()
{
    Critical lock(&m_mutex);
    // A failed delete is only logged, so callers cannot tell it failed.
    if (!DeletePath(GetHistoryFilePath()))
        m_logClient.Warning("Could not delete history file");
}

CInformerResultHistory::CInformerResultHistory()
    : CInformerResultHistory(CSingleton<CInformerResultData>::Instance())
{
}

CInformerResultHistory::CInformerResultHistory(CInformerResultData* dataInformer)
    : CResultHistory(dataInformer)
{
    // Attaches only after both bases are built, so an announcement never reaches a partly built
    // history.
    Attach();
}

CInformerResultHistory::~CInformerResultHistory()
{
    // Data outputs may be announced on other threads until this leaves.
    Detach();
}

void CInformerResultHistory::PublishNewestEntry()
{
    std::deque<CResultHistoryEntry> entries;
    ReadHistory(entries, CResultHistoryFilter());
    if (entries.empty())
        return;
    // Keeps only the front, which is the newest record.
    entries.resize(1);
    CHistoryUpdate update;
    update.entries = &entries;
    // The update points at this local deque, so observers must copy entries during the call.
    Inform(update);
}
