/*
 * Checks how the custom-data manager answers test-type questions by handing each one to a
 * registered item. An item registers with a manager when it is constructed and leaves it when it
 * is destroyed. The first registered item of a test type answers for that type, and a type with no
 * item falls back to the item of TEST_TYPE_NONE or, when there is none, to fixed default answers.
 * SpyItem shows that each question reaches the item operation of the same name with its arguments
 * unchanged. Later tests cover locking, concurrent callers, the program-wide manager from
 * GetTestTypeInfo, and the test-type creation manager with and without a delegate.
 */
#include "results/TestTypeCreation.h"
#include "results/TestTypeInfo.h"
#include "tests/tools/HangBound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// An item with fields only, registered with the given manager.
class FieldItem : public CCustomDataItemBase
{
public:
    // Both flags are false and both parameters are zero, so the item differs from the others only
    // by test type and name text id. The look-ups in the tests below show that constructing it
    // registers it with the manager.
    FieldItem(CCustomDataManager& manager, int testType, int nameTextId)
        : CCustomDataItemBase(&manager, testType, false, false, nameTextId, 0, 0)
    {
    }
};

// Answers every question with a value of its own and notes which question it got, with which
// arguments, so that a question forwarded to the wrong operation or with changed arguments shows.
class SpyItem : public CCustomDataItemBase
{
public:
    // Registers under the given test type with no name text id; every answer comes from the
    // overrides below, never from these fields.
    SpyItem(CCustomDataManager& manager, int testType)
        : CCustomDataItemBase(&manager, testType, false, false, 0, 0, 0)
    {
    }

    // Holds the name of the last operation called, followed by its arguments, e.g. "GetUnitTextId
    // 1". The forwarding test clears it before each question so that a stale note cannot pass.
    std::string last;

    bool IsCreatable() override { return Note("IsCreatable"), true; }
    bool IsEnabled() override { return Note("IsEnabled"), false; }
    bool IsRecognisedType() override { return Note("IsRecognisedType"), true; }
    bool IsCurrentType() override { return Note("IsCurrentType"), true; }
    int GetCartridgeFamily() override { return Note("GetCartridgeFamily"), 3; }
    int GetNameTextId() override { return Note("GetNameTextId"), 101; }
    int GetGroupNameTextId() override { return Note("GetGroupNameTextId"), 102; }
    int GetTitleTextId() override { return Note("GetTitleTextId"), 103; }
    int GetSampleInstructionTextId() override { return Note("GetSampleInstructionTextId"), 104; }
    // The answer is offset by the channel (201 for channel 1), so a changed channel argument shows
    // in the answer as well as in the note.
    int GetUnitTextId(int channel) override { return Note("GetUnitTextId", channel), 200 + channel; }
    int GetChannelNameTextId(int channel) override
    {
        return Note("GetChannelNameTextId", channel), 300 + channel;
    }
    int GetChannelTestNameTextId(int channel) override
    {
        return Note("GetChannelTestNameTextId", channel), 400 + channel;
    }
    double GetLowerLimit() override { return Note("GetLowerLimit"), 1.25; }
    double GetUpperLimit() override { return Note("GetUpperLimit"), 7.5; }
    // Low follows the species and high follows the channel, so species 2 and channel 1 write 12
    // and 21; the test sees both arguments arrive in their places.
    bool GetReferenceRange(int species, int channel, double& low, double& high, bool convert) override
    {
        Note("GetReferenceRange", species, channel, convert);
        low = 10.0 + species;
        high = 20.0 + channel;
        return true;
    }
    bool GetMeasuringRange(int species, int channel, double& low, double& high, bool convert) override
    {
        Note("GetMeasuringRange", species, channel, convert);
        low = 30.0 + species;
        high = 40.0 + channel;
        return true;
    }
    int GetParameterA() override { return Note("GetParameterA"), 11; }
    int GetParameterB() override { return Note("GetParameterB"), 12; }
    double GetTimeValueA() override { return Note("GetTimeValueA"), 1.0; }
    double GetTimeValueB() override { return Note("GetTimeValueB"), 2.0; }
    double GetTimeValueC() override { return Note("GetTimeValueC"), 3.0; }
    // Two distinct answers catch a flipped flag: true gives 4, false gives 5.
    double GetTimeValueD(bool flag) override { return Note("GetTimeValueD", flag), flag ? 4.0 : 5.0; }
    bool HasSpecies() override { return Note("HasSpecies"), true; }
    bool HasHematocrit() override { return Note("HasHematocrit"), true; }
    bool IsCalibrationType() override { return Note("IsCalibrationType"), true; }
    // True only for species 2, so the test can ask once for a true answer and once for a false
    // one.
    bool IsSpeciesValid(int species) override { return Note("IsSpeciesValid", species), species == 2; }
    int GetDefaultSpecies() override { return Note("GetDefaultSpecies"), 3; }
    // The species becomes the first row's kind, so the expected "[4,1][6,2]" shows that species 4
    // came through.
    std::vector<CResultBaseItem> GetResultRows(int species) override
    {
        Note("GetResultRows", species);
        return {CResultBaseItem(species), CResultBaseItem(6, 2)};
    }
    // True only for channel 1.
    bool IsChannelFlagSet(int channel) override { return Note("IsChannelFlagSet", channel), channel == 1; }
    bool HasCertificate() override { return Note("HasCertificate"), true; }

private:
    // The fold appends each argument after a space through std::to_string. A bool takes the
    // integer overload, so true appears as 1, as in "GetReferenceRange 2 1 1".
    template <class... A> void Note(const std::string& name, A... arguments)
    {
        last = name;
        ((last += " " + std::to_string(arguments)), ...);
    }
};

// Every answer is compared as the text of a double, so true becomes "1.000000" and 101 becomes
// "101.000000". This lets one Case table hold bool, int and double answers alike.
std::string Text(double value)
{
    return std::to_string(value);
}

// Writes each row as "[kind,value]" in order; an empty vector gives an empty string.
std::string Text(const std::vector<CResultBaseItem>& rows)
{
    std::string text;
    for (const CResultBaseItem& row : rows)
        text += "[" + std::to_string(row.GetKind()) + "," + std::to_string(row.GetValue()) + "]";
    return text;
}
} // namespace

// Test types 3 and 4 share an item class but answer with their own fields; a type without an item
// gets the item of "no test type" once one is registered, and the built-in answers before that.
TEST(CustomDataManager, EachTestTypeIsAnsweredByItsOwnItemOrTheNoTestTypeItem)
{
    CCustomDataManager manager;
    FieldItem pt(manager, 3, 261);
    FieldItem ptQa(manager, 4, 657);

    // Before the no-test-type item exists, type 1 and TEST_TYPE_NONE itself get the built-in name
    // id 0.
    EXPECT_EQ(manager.GetNameTextId(3), 261);
    EXPECT_EQ(manager.GetNameTextId(4), 657);
    EXPECT_EQ(manager.GetNameTextId(1), 0);
    EXPECT_EQ(manager.GetNameTextId(TEST_TYPE_NONE), 0);

    // Told apart from the built-in answers by its name.
    FieldItem none(manager, TEST_TYPE_NONE, 77);
    // The list mixes unregistered in-range types, negatives and large values; with the none item
    // present, each of them gets its name 77.
    for (int testType : {0, 1, 22, 23, int(TEST_TYPE_NONE), -1, 25, 1000})
        EXPECT_EQ(manager.GetNameTextId(testType), 77) << "test type " << testType;
    // Registering the fallback does not shadow the items already registered for types 3 and 4.
    EXPECT_EQ(manager.GetNameTextId(3), 261);
    EXPECT_EQ(manager.GetNameTextId(4), 657);
}

TEST(CustomDataManager, FirstRegisteredItemOfATypeAnswersUntilItLeaves)
{
    CCustomDataManager manager;
    // A null registration is accepted and has no effect on the look-ups below.
    manager.Add(nullptr);
    // This item is registered before laterNone, so it is the one that answers for types without an
    // item, as type 7 shows with 77.
    FieldItem none(manager, TEST_TYPE_NONE, 77);
    FieldItem laterNone(manager, TEST_TYPE_NONE, 78);
    auto first = std::make_unique<FieldItem>(manager, 6, 100);
    auto second = std::make_unique<FieldItem>(manager, 6, 200);

    EXPECT_EQ(manager.GetNameTextId(6), 100);
    EXPECT_EQ(manager.GetNameTextId(7), 77);
    // Destroying the first item unregisters it, and the second item of type 6 takes over.
    first.reset();
    EXPECT_EQ(manager.GetNameTextId(6), 200);
    // With no item of type 6 left, the type falls back to the none item rather than to the
    // built-in 0.
    second.reset();
    EXPECT_EQ(manager.GetNameTextId(6), 77);
}

// Every question reaches the operation of the same name with its arguments unchanged, and its
// answer comes back unchanged.
TEST(CustomDataManager, ForwardsEveryQuestionToTheItem)
{
    CCustomDataManager manager;
    // Type 9 is the only spied type; a question routed to another item would leave spy.last empty.
    SpyItem spy(manager, 9);
    // A registered none item means that a question missing the spy still gets a real item's
    // answer, and the note check catches it.
    FieldItem other(manager, TEST_TYPE_NONE, 0);

    struct Case
    {
        std::string call;
        std::function<std::string(CTestTypeInfoBase&)> ask;
        std::string answer;
    };
    // Each call text encodes the operation and its arguments the way Note writes them, so
    // "GetTimeValueD 1" means the flag arrived as true.
    const std::vector<Case> cases = {
        {"IsCreatable", [](auto& info) { return Text(info.IsCreatable(9)); }, Text(true)},
        {"IsEnabled", [](auto& info) { return Text(info.IsEnabled(9)); }, Text(false)},
        {"IsRecognisedType", [](auto& info) { return Text(info.IsRecognisedType(9)); }, Text(true)},
        {"IsCurrentType", [](auto& info) { return Text(info.IsCurrentType(9)); }, Text(true)},
        {"GetCartridgeFamily", [](auto& info) { return Text(info.GetCartridgeFamily(9)); }, Text(3)},
        {"GetNameTextId", [](auto& info) { return Text(info.GetNameTextId(9)); }, Text(101)},
        {"GetTitleTextId", [](auto& info) { return Text(info.GetTitleTextId(9)); }, Text(103)},
        {"GetSampleInstructionTextId", [](auto& info) { return Text(info.GetSampleInstructionTextId(9)); },
         Text(104)},
        {"GetUnitTextId 1", [](auto& info) { return Text(info.GetUnitTextId(9, 1)); }, Text(201)},
        {"GetChannelNameTextId 0", [](auto& info) { return Text(info.GetChannelNameTextId(9, 0)); },
         Text(300)},
        {"GetChannelTestNameTextId 1", [](auto& info) { return Text(info.GetChannelTestNameTextId(9, 1)); },
         Text(401)},
        {"GetGroupNameTextId", [](auto& info) { return Text(info.GetGroupNameTextId(9)); }, Text(102)},
        {"GetLowerLimit", [](auto& info) { return Text(info.GetLowerLimit(9)); }, Text(1.25)},
        {"GetUpperLimit", [](auto& info) { return Text(info.GetUpperLimit(9)); }, Text(7.5)},
        {"GetTimeValueA", [](auto& info) { return Text(info.GetTimeValueA(9)); }, Text(1.0)},
        {"GetTimeValueB", [](auto& info) { return Text(info.GetTimeValueB(9)); }, Text(2.0)},
        {"GetTimeValueC", [](auto& info) { return Text(info.GetTimeValueC(9)); }, Text(3.0)},
        {"GetParameterA", [](auto& info) { return Text(info.GetParameterA(9)); }, Text(11)},
        {"GetParameterB", [](auto& info) { return Text(info.GetParameterB(9)); }, Text(12)},
        {"GetTimeValueD 1", [](auto& info) { return Text(info.GetTimeValueD(9, true)); }, Text(4.0)},
        {"GetTimeValueD 0", [](auto& info) { return Text(info.GetTimeValueD(9, false)); }, Text(5.0)},
        {"HasSpecies", [](auto& info) { return Text(info.HasSpecies(9)); }, Text(true)},
        {"HasHematocrit", [](auto& info) { return Text(info.HasHematocrit(9)); }, Text(true)},
        {"IsCalibrationType", [](auto& info) { return Text(info.IsCalibrationType(9)); }, Text(true)},
        {"IsSpeciesValid 2", [](auto& info) { return Text(info.IsSpeciesValid(9, 2)); }, Text(true)},
        {"IsSpeciesValid 1", [](auto& info) { return Text(info.IsSpeciesValid(9, 1)); }, Text(false)},
        {"GetResultRows 4", [](auto& info) { return Text(info.GetResultRows(9, 4)); }, "[4,1][6,2]"},
        {"IsChannelFlagSet 1", [](auto& info) { return Text(info.IsChannelFlagSet(9, 1)); }, Text(true)},
        {"HasCertificate", [](auto& info) { return Text(info.HasCertificate(9)); }, Text(true)},
        {"GetDefaultSpecies", [](auto& info) { return Text(info.GetDefaultSpecies(9)); }, Text(3)},
    };
    for (const Case& c : cases)
    {
        spy.last.clear();
        // The manager is asked through its CTestTypeInfoBase interface, the same interface
        // GetTestTypeInfo hands out.
        EXPECT_EQ(c.ask(manager), c.answer) << c.call;
        EXPECT_EQ(spy.last, c.call);
    }

    // The ranges are written into the caller's variables.
    double low = 0.0;
    double high = 0.0;
    // Species 2 and channel 1 give 10+2 and 20+1. The measuring call below, with species 4 and
    // channel 0, gives 30+4 and 40+0.
    EXPECT_TRUE(manager.GetReferenceRange(9, 2, 1, low, high, true));
    EXPECT_EQ(spy.last, "GetReferenceRange 2 1 1");
    EXPECT_EQ(low, 12.0);
    EXPECT_EQ(high, 21.0);
    EXPECT_TRUE(manager.GetMeasuringRange(9, 4, 0, low, high, false));
    EXPECT_EQ(spy.last, "GetMeasuringRange 4 0 0");
    EXPECT_EQ(low, 34.0);
    EXPECT_EQ(high, 40.0);
}

// What a test type without an item gets when no item of "no test type" is registered either: the
// answers of the Default item.
TEST(CustomDataManager, WithoutItemsEveryQuestionGetsTheDefaultAnswer)
{
    // No items are registered at all, so none of the listed types has its own item or a none item
    // to fall back to.
    CCustomDataManager manager;
    for (int testType : {0, 3, 22, 23, int(TEST_TYPE_NONE), -1, 25})
    {
        SCOPED_TRACE(testType);
        EXPECT_FALSE(manager.IsCreatable(testType));
        EXPECT_FALSE(manager.IsEnabled(testType));
        EXPECT_FALSE(manager.IsRecognisedType(testType));
        EXPECT_FALSE(manager.IsCurrentType(testType));
        EXPECT_EQ(manager.GetCartridgeFamily(testType), 0);
        EXPECT_EQ(manager.GetNameTextId(testType), 0);
        EXPECT_EQ(manager.GetTitleTextId(testType), 0);
        EXPECT_EQ(manager.GetSampleInstructionTextId(testType), 117);
        EXPECT_EQ(manager.GetGroupNameTextId(testType), 260);
        for (int channel : {0, 1, 2})
        {
            EXPECT_EQ(manager.GetUnitTextId(testType, channel), 0);
            EXPECT_EQ(manager.GetChannelNameTextId(testType, channel), 0);
            EXPECT_EQ(manager.GetChannelTestNameTextId(testType, channel), 0);
            EXPECT_FALSE(manager.IsChannelFlagSet(testType, channel));
        }
        EXPECT_EQ(manager.GetLowerLimit(testType), 0.0);
        EXPECT_EQ(manager.GetUpperLimit(testType), 5.0);
        // Both outputs start at 9, which proves that a failing range query still writes zeros
        // rather than leaving the caller's values.
        double low = 9.0;
        double high = 9.0;
        EXPECT_FALSE(manager.GetReferenceRange(testType, 0, 0, low, high, true));
        EXPECT_EQ(low, 0.0);
        EXPECT_EQ(high, 0.0);
        low = high = 9.0;
        EXPECT_FALSE(manager.GetMeasuringRange(testType, 0, 0, low, high, false));
        EXPECT_EQ(low, 0.0);
        EXPECT_EQ(high, 0.0);
        EXPECT_EQ(manager.GetTimeValueA(testType), 90.0);
        EXPECT_EQ(manager.GetTimeValueB(testType), 30.0);
        EXPECT_EQ(manager.GetTimeValueC(testType), 240.0);
        EXPECT_EQ(manager.GetTimeValueD(testType, true), 360.0);
        EXPECT_EQ(manager.GetTimeValueD(testType, false), 360.0);
        EXPECT_EQ(manager.GetParameterA(testType), 0);
        EXPECT_EQ(manager.GetParameterB(testType), 0);
        EXPECT_FALSE(manager.HasSpecies(testType));
        EXPECT_FALSE(manager.HasHematocrit(testType));
        EXPECT_FALSE(manager.IsCalibrationType(testType));
        // The loop runs up to and including PATIENT_SPECIES_NONE.
        for (int species = 0; species <= PATIENT_SPECIES_NONE; ++species)
        {
            EXPECT_FALSE(manager.IsSpeciesValid(testType, species));
            EXPECT_TRUE(manager.GetResultRows(testType, species).empty());
        }
        EXPECT_FALSE(manager.HasCertificate(testType));
        EXPECT_EQ(manager.GetDefaultSpecies(testType), PATIENT_SPECIES_NONE);
    }
}

// The base answers that come from the item's fields, and those that follow another answer of the
// same item, also when a family changes that other answer.
TEST(CustomDataItemBase, AnswersFollowTheFieldsAndTheOverriddenQuestions)
{
    CCustomDataManager manager;
    // The first flag makes type 5 enabled and recognised but not current. The second flag makes
    // type 21 current but not recognised. The last two arguments become parameters A and B.
    CCustomDataItemBase bloodTyping(&manager, 5, true, false, 252, 6, 5);
    CCustomDataItemBase current(&manager, 21, false, true, 504, 3, 4);

    EXPECT_TRUE(manager.IsEnabled(5));
    EXPECT_TRUE(manager.IsRecognisedType(5));
    EXPECT_FALSE(manager.IsCurrentType(5));
    EXPECT_FALSE(manager.IsRecognisedType(21));
    EXPECT_TRUE(manager.IsCurrentType(21));
    EXPECT_EQ(manager.GetNameTextId(5), 252);
    // With no override, the title text id repeats the name text id.
    EXPECT_EQ(manager.GetTitleTextId(5), 252);
    EXPECT_EQ(manager.GetParameterA(5), 6);
    EXPECT_EQ(manager.GetParameterB(5), 5);
    EXPECT_EQ(manager.GetParameterA(21), 3);
    EXPECT_EQ(manager.GetParameterB(21), 4);
    EXPECT_EQ(bloodTyping.GetTestType(), 5);

    // As the Noise item does: one channel name for every channel, and the test name with it.
    class ChannelNamed : public CCustomDataItemBase
    {
    public:
        // Only the channel name and the name are overridden; the base answers that depend on them
        // must follow the overrides.
        explicit ChannelNamed(CCustomDataManager& manager)
            : CCustomDataItemBase(&manager, 9, false, false, 265, 5, 6)
        {
        }
        int GetChannelNameTextId(int) override { return 396; }
        int GetNameTextId() override { return 999; }
    } noise(manager);
    // The channel test name follows the overridden channel name for any channel, including 7 and
    // -1.
    for (int channel : {0, 1, 7, -1})
        EXPECT_EQ(manager.GetChannelTestNameTextId(9, channel), 396) << "channel " << channel;
    // The title follows the overridden name 999, not the field value 265.
    EXPECT_EQ(manager.GetTitleTextId(9), 999);
}

// The manager's lock covers only the look-up: an item that takes its time (or asks the manager
// again from another thread) holds up no other question.
TEST(CustomDataManager, ItemsAreAskedOutsideTheManagersLock)
{
    CCustomDataManager manager;
    // Type 2 answers 262, the value the other thread must get while type 1's item is still
    // answering.
    FieldItem fibrinogen(manager, 2, 262);

    class AsksFromAnotherThread : public CCustomDataItemBase
    {
    public:
        explicit AsksFromAnotherThread(CCustomDataManager& manager)
            : CCustomDataItemBase(&manager, 1, false, false, 261, 0, 0), m_manager(manager)
        {
        }
        // Runs inside the manager's call for type 1. It asks the same manager about type 2 from a
        // new thread and waits for that answer before returning.
        int GetNameTextId() override
        {
            std::promise<int> answer;
            std::future<int> answered = answer.get_future();
            // The promise is moved into the thread, and the lambda is mutable because set_value
            // needs a non-const promise.
            asker = std::thread([this, answer = std::move(answer)]() mutable
                                { answer.set_value(m_manager.GetNameTextId(2)); });
            // Only a guard against hanging: were the lock still held, the asker would wait until this
            // returns, and is joined after that.
            if (answered.wait_for(HangBound) == std::future_status::ready)
                otherAnswer = answered.get();
            return 261;
        }
        // The test joins it after the question returns; a std::thread still joinable at
        // destruction terminates the program.
        std::thread asker;
        // Stays 0 if the other thread's answer did not arrive within HangBound.
        int otherAnswer = 0;

    private:
        CCustomDataManager& m_manager;
    } blocking(manager);

    EXPECT_EQ(manager.GetNameTextId(1), 261);
    // The join comes after the manager's call returns, because a blocked asker could only finish
    // then.
    blocking.asker.join();
    // The value 262 proves that the second question was answered while the first item was still
    // running.
    EXPECT_EQ(blocking.otherAnswer, 262);
}

TEST(CustomDataManager, ThreadsAskingAtOnceAreAllAnswered)
{
    CCustomDataManager manager;
    std::vector<std::unique_ptr<FieldItem>> items;
    // Items for types 0 to 21 have names of 500 plus the type. No none item is registered, so
    // every other type gets 0.
    for (int testType = 0; testType < 22; ++testType)
        items.push_back(std::make_unique<FieldItem>(manager, testType, 500 + testType));

    // Counts mismatches across threads; the count is checked once, after all threads are joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int n = 0; n < 2000; ++n)
                {
                    // Types run from -1 to 24, offset per thread so that threads ask about
                    // different types at once. Thread 1 at n = 3 asks about (3+5)%26-1 = 7 and
                    // expects 507; at n = 20 it asks about 24 and expects 0.
                    const int testType = (n + t * 5) % 26 - 1;
                    const int expected = testType >= 0 && testType < 22 ? 500 + testType : 0;
                    if (manager.GetNameTextId(testType) != expected)
                        ++wrong;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The program's own test-type information is the manager with which items register when made.
TEST(TestTypeInfo, IsTheManagerItemsRegisterWith)
{
    // GetTestTypeInfo hands out the singleton manager through its base class, and the same object
    // on each call.
    CTestTypeInfoBase& info = GetTestTypeInfo();
    EXPECT_EQ(&info, static_cast<CTestTypeInfoBase*>(CSingleton<CCustomDataManager>::Instance()));
    EXPECT_EQ(&GetTestTypeInfo(), &info);

    // 23 is a test type that never has an item of its own.
    EXPECT_EQ(info.GetNameTextId(23), 0);
    {
        // Constructed without a manager, the item registers with the program's own manager and
        // leaves it at the end of the block.
        CCustomDataItemBase registered(23, true, false, 42, 0, 0);
        EXPECT_EQ(info.GetNameTextId(23), 42);
        EXPECT_TRUE(info.IsRecognisedType(23));
    }
    EXPECT_EQ(info.GetNameTextId(23), 0);
    EXPECT_FALSE(info.IsRecognisedType(23));
}

TEST(TestTypeInfo, TestTypesWithoutAnItemAnswerAsNoTestType)
{
    CTestTypeInfoBase& info = GetTestTypeInfo();
    // In the program's manager these types answer as TEST_TYPE_NONE does: name 0, no species, no
    // certificate and no result rows.
    for (int testType : {0, 22, 23, int(TEST_TYPE_NONE), -1, 25})
    {
        SCOPED_TRACE(testType);
        EXPECT_EQ(info.GetNameTextId(testType), 0);
        EXPECT_FALSE(info.HasSpecies(testType));
        EXPECT_FALSE(info.HasCertificate(testType));
        EXPECT_TRUE(info.GetResultRows(testType, 0).empty());
    }
}

TEST(TestTypeInfo, NoTestTypeIsCreatable)
{
    // Asks about every type from -1 to 25 inclusive.
    for (int testType = -1; testType <= 25; ++testType)
        EXPECT_FALSE(GetTestTypeInfo().IsCreatable(testType)) << "test type " << testType;
}

TEST(TestTypeCreationManager, HoldsNoObjectAndNoRegistration)
{
    CTestTypeCreationManager* list = CSingleton<CTestTypeCreationManager>::Instance();
    ASSERT_NE(list, nullptr);
    // Registering type 3 must leave no trace: none of the types below, 3 included, reports as
    // registered or creatable.
    list->RegisterTestType(3, 1);
    for (int testType = -1; testType <= 25; ++testType)
    {
        EXPECT_EQ(list->Lookup(static_cast<eTestType>(testType)), nullptr) << "test type " << testType;
        EXPECT_FALSE(list->IsTestTypeRegistered(testType)) << "test type " << testType;
        EXPECT_FALSE(IsTestTypeCreatable(testType)) << "test type " << testType;
    }
}

namespace
{
class RecordingInterface : public CTestTypeInterface
{
public:
    // Keeps each registration in call order, including duplicates and negative types.
    void RegisterTestType(int testType, int value) override { registered.push_back({testType, value}); }
    // True only for 3, a type the test never registers, so a true answer can only come from this
    // delegate.
    bool IsTestTypeRegistered(int testType) override { return testType == 3; }
    std::vector<std::pair<int, int>> registered;
};

// Sets the base's delegate and map directly, which the singleton test never does.
class CreationManagerWithDelegate : public CTestTypeCreationManager
{
public:
    explicit CreationManagerWithDelegate(CTestTypeInterface* delegate) { m_delegate = delegate; }
    // Writes into the look-up map, replacing any earlier object for the type.
    void Map(eTestType testType, CTestTypeCreationObject* object) { m_map[testType] = object; }
};
} // namespace

TEST(TestTypeCreationManager, RegistrationGoesToADelegateWhenOneIsSet)
{
    RecordingInterface delegate;
    CreationManagerWithDelegate manager(&delegate);
    manager.RegisterTestType(5, 17);
    manager.RegisterTestType(-1, 0);
    // Both calls reach the delegate unchanged and in order, -1 included.
    EXPECT_EQ(delegate.registered, (std::vector<std::pair<int, int>>{{5, 17}, {-1, 0}}));
    EXPECT_TRUE(manager.IsTestTypeRegistered(3));
    // Type 5 was just registered yet reads false, so the answer is the delegate's and not a record
    // kept by the manager.
    EXPECT_FALSE(manager.IsTestTypeRegistered(5));
}

TEST(TestTypeCreationManager, LookupGivesTheMappedObjectOrNull)
{
    CTestTypeCreationObject object;
    CreationManagerWithDelegate manager(nullptr);
    // Only type 5 is mapped; its neighbours 4 and 6 must give null.
    manager.Map(static_cast<eTestType>(5), &object);
    EXPECT_EQ(manager.Lookup(static_cast<eTestType>(5)), &object);
    EXPECT_EQ(manager.Lookup(static_cast<eTestType>(4)), nullptr);
    EXPECT_EQ(manager.Lookup(static_cast<eTestType>(6)), nullptr);
}
