/*
 * Checks the result-data plumbing: the shape of a default CDataOutput, its channel-text and
 * custom-output helpers, and how CInformerResultData hands one output to its observers. Each
 * recording observer appends its name and the address of the output it was given to a shared
 * CallLog, so a test can compare the log with the exact sequence of calls it expects. Joined wraps
 * an observer base so that Attach runs only after the whole object is built. The leaving and
 * joining variants change the observer list from inside Update to exercise re-entrant calls. The
 * fixture gives each test its own informer, log and output.
 */
#include "results/ResultDataOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// One notification: which observer was told, and which output object it got. The output is
// compared by address, so a copy would not match.
struct Call
{
    std::string observer;
    const CDataOutput* output;

    bool operator==(const Call&) const = default;
};

using CallLog = std::vector<Call>;

class RecordingBase : public CObserverResultData
{
public:
    // Hands the informer to the base but does not attach to it; Joined does that once the
    // most-derived object exists.
    RecordingBase(CInformerResultData* informer, std::string name, CallLog& log)
        : CObserverResultData(informer), m_name(std::move(name)), m_log(log)
    {
    }
    // Uses the base's default informer; the last test shows this is the process-wide CSingleton
    // instance.
    RecordingBase(std::string name, CallLog& log) : m_name(std::move(name)), m_log(log) {}

    // Keeps the address rather than a copy, so tests can prove that the informer passes its
    // caller's own object.
    void Update(const CDataOutput& output) override { m_log.push_back({m_name, &output}); }

private:
    std::string m_name;
    // Held by reference, so the log must outlive every observer that writes to it.
    CallLog& m_log;
};

// An observer class as made: it joins its informer once all of it is built.
template <class Base> class Joined final : public Base
{
public:
    template <class... Args> explicit Joined(Args&&... args) : Base(std::forward<Args>(args)...)
    {
        this->Attach();
    }
};

using RecordingObserver = Joined<RecordingBase>;

// Leaves its informer the first time it is told, from inside Update.
class LeavingBase : public RecordingBase
{
public:
    using RecordingBase::RecordingBase;

    void Update(const CDataOutput& output) override
    {
        RecordingBase::Update(output);
        // Detaching while Inform is still running relies on the informer's recursive lock; from
        // then on this observer gets no calls.
        Detach();
    }
};
using LeavingObserver = Joined<LeavingBase>;

// Registers a further observer the first time it is told, from inside Update.
class JoiningBase : public RecordingBase
{
public:
    JoiningBase(CInformerResultData* informer, CallLog& log)
        : RecordingBase(informer, "joining", log), m_informer(informer), m_log(log)
    {
    }

    void Update(const CDataOutput& output) override
    {
        RecordingBase::Update(output);
        // The extra observer is made only once. On later calls it already exists, so the second
        // Inform logs joining and then joined.
        if (!joined)
            joined = std::make_unique<RecordingObserver>(m_informer, "joined", m_log);
    }

    // Owned by the joining observer, so it goes out of scope together with it.
    std::unique_ptr<RecordingObserver> joined;

private:
    CInformerResultData* m_informer;
    CallLog& m_log;
};
using JoiningObserver = Joined<JoiningBase>;

// Each test gets its own informer, so observers registered in one test never reach another.
class ResultDataInformer : public ::testing::Test
{
protected:
    CInformerResultData informer;
    CallLog log;
    CDataOutput output;
};
} // namespace

// The custom-data items read channels 0 and 1 without asking, and the history writes an unfilled
// species or hematocrit as none.
TEST(DataOutput, NewOutputHasTwoEmptyChannelsAndNothingMeasured)
{
    const CDataOutput output;

    ASSERT_EQ(output.channels.size(), 2u);
    for (const CDataOutputChannel& channel : output.channels)
    {
        EXPECT_TRUE(channel.values.empty());
        EXPECT_TRUE(channel.text.empty());
    }
    EXPECT_TRUE(output.customOutput.empty());
    // These defaults stand for nothing measured. They are checked exactly because the history
    // writer treats them as unset.
    EXPECT_EQ(output.testType, 24);
    EXPECT_EQ(output.species, 5);
    // Any hematocrit above 100 is written to the history as an empty field, so only the bound is
    // asserted here.
    EXPECT_GT(output.hematocrit, 100u);
}

TEST(DataOutput, ChannelTextOfEachChannelAndNoneOutside)
{
    CDataOutput output;
    output.channels[0].text = "14.2";
    output.channels[1].text = "DEA 1 Pos";
    // A third channel shows that GetChannelText reads any index that is present, not only the two
    // defaults. Indices 3 and -1 give an empty string.
    output.channels.push_back({{}, "third"});

    const std::vector<std::pair<int, std::string>> cases = {
        {0, "14.2"}, {1, "DEA 1 Pos"}, {2, "third"}, {3, ""}, {-1, ""},
    };
    for (const auto& [channel, text] : cases)
        EXPECT_EQ(output.GetChannelText(channel), text) << "channel " << channel;
}

TEST(DataOutput, AddOutputAppendsToTheCustomOutputs)
{
    CDataOutput output;
    // Both helpers append to the same list and do not replace a name that is already there, so the
    // duplicate PatientSpecies entries keep their order.
    AddCustomFileOutput(output.customOutput, "PatientSpecies", "Cat");
    output.AddOutput("Res(MD)Ch0", "0.5");
    output.AddOutput("PatientSpecies", "");

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PatientSpecies", "Cat"}, {"Res(MD)Ch0", "0.5"}, {"PatientSpecies", ""}};
    std::vector<std::pair<std::string, std::string>> actual;
    for (const CCustomFileOutPut& pair : output.customOutput)
        actual.emplace_back(pair.name, pair.text);
    EXPECT_EQ(actual, expected);
}

// Observers get the producer's own output, not a copy, in registration order.
TEST_F(ResultDataInformer, InformCallsEveryObserverInRegistrationOrder)
{
    RecordingObserver first(&informer, "first", log);
    RecordingObserver second(&informer, "second", log);
    RecordingObserver third(&informer, "third", log);

    informer.Inform(output);

    // Each entry carries &output itself, which proves that no copy was handed on.
    EXPECT_EQ(log, (CallLog{{"first", &output}, {"second", &output}, {"third", &output}}));
}

TEST_F(ResultDataInformer, DestroyedObserverIsNeverCalledAgain)
{
    auto first = std::make_unique<RecordingObserver>(&informer, "first", log);
    auto second = std::make_unique<RecordingObserver>(&informer, "second", log);
    auto third = std::make_unique<RecordingObserver>(&informer, "third", log);

    // Removing the middle observer checks that unlinking it keeps first and third in order.
    second.reset();
    informer.Inform(output);
    EXPECT_EQ(log, (CallLog{{"first", &output}, {"third", &output}}));

    log.clear();
    first.reset();
    third.reset();
    informer.Inform(output);
    EXPECT_TRUE(log.empty());
}

TEST_F(ResultDataInformer, DetachedObserverIsNotCalled)
{
    RecordingObserver staying(&informer, "staying", log);
    RecordingObserver leaving(&informer, "leaving", log);

    // Detach alone, without destroying the observer, stops it being called.
    leaving.Detach();
    informer.Inform(output);

    EXPECT_EQ(log, (CallLog{{"staying", &output}}));
}

// The informer's lock is recursive: an observer may leave or register from inside Update.
TEST_F(ResultDataInformer, ObserversMayLeaveAndRegisterFromInsideUpdate)
{
    JoiningObserver joining(&informer, log);
    LeavingObserver leaving(&informer, "leaving", log);

    // In this round joining creates its new observer and leaving detaches itself. Whether joined
    // is already called in this round is not asserted, so the log is cleared afterwards.
    informer.Inform(output);
    ASSERT_NE(joining.joined, nullptr);
    log.clear();

    informer.Inform(output);
    // Leaving is gone now, and joined comes after joining because it registered later.
    EXPECT_EQ(log, (CallLog{{"joining", &output}, {"joined", &output}}));
}

TEST(ResultDataInformerInstance, DefaultObserverObservesTheProcessWideInformer)
{
    // Instance must return the same pointer on every call.
    CInformerResultData* informer = CSingleton<CInformerResultData>::Instance();
    ASSERT_NE(informer, nullptr);
    EXPECT_EQ(CSingleton<CInformerResultData>::Instance(), informer);

    CallLog log;
    const CDataOutput output;
    {
        // Built without an informer, so it attaches to the singleton. Its scope ends before the
        // second Inform, which must then add nothing to this log.
        RecordingObserver observer("history", log);
        informer->Inform(output);
    }
    informer->Inform(output);

    EXPECT_EQ(log, (CallLog{{"history", &output}}));
}
