#include "lis/LisRecords.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(LisRecordsTest, RecordsRenderTheirTextAndOneCr)
{
    EXPECT_EQ(CLisRecordHead::Instance().ToText(), "H|\\^&\r");
    EXPECT_EQ(CLisRecordQuery().ToText(), "Q|1|^^|||||\r");
    EXPECT_EQ(CLisRecordTerminator::Instance().ToText(), "L|1|N\r");
}

TEST(LisRecordsTest, AppendFieldStripsEveryDelimiter)
{
    struct Case
    {
        std::string value;
        std::string text;
    };
    // An empty or all-delimiter value still adds its separator ("X|"); bytes that are not
    // delimiters, including high ones, pass unchanged.
    for (const Case& c : {Case{"a|b^c\\d&e", "X|abcde\r"}, Case{"", "X|\r"}, Case{"|^\\&", "X|\r"},
                          Case{"\xC6 1", "X|\xC6 1\r"}})
    {
        SCOPED_TRACE(c.value);
        CLisRecordBase record('X');
        record.AppendField(c.value);
        EXPECT_EQ(record.ToText(), c.text);
    }
}

TEST(LisRecordsTest, FieldsFollowEachOther)
{
    CLisRecordBase record('P');
    record.AppendField("1");
    record.AppendField("");
    record.AppendField("Rex");
    // The empty second field leaves two bars side by side.
    EXPECT_EQ(record.ToText(), "P|1||Rex\r");
}
} // namespace
