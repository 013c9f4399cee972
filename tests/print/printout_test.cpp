// A printout's text read back: every value its enumeration fields' enumerations declare, and the
// damage one past them.
#include "print/Printout.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/SettingsCatalogue.h"
#include "results/BloodTypeResults.h"
#include "results/TestTypeInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace
{
// One enumeration field under test: a label for the trace, the highest valid value, a builder of a
// printout with only that field set, and a reader that takes the field back out.
struct CEnumField
{
    const char* what;
    // The highest value its enumeration declares.
    long long last;
    // Builds a printout whose content has all fields at their defaults except this one.
    CPrintout (*with)(long long value);
    // Reads the field back as a number, so values outside the enumeration can be compared too.
    long long (*read)(const CPrintout& printout);
};

// Member is a pointer to a data member of Content. The lambdas capture nothing, so they convert to
// the plain function pointers that CEnumField holds.
template <class Content, auto Member> CEnumField EnumField(const char* what, long long last)
{
    return {what, last,
            [](long long value)
            {
                Content content;
                // The number is cast to the member's own type, which lets -1 and last + 1 be
                // written into it for the damage cases.
                content.*Member = static_cast<std::remove_reference_t<decltype(content.*Member)>>(value);
                return CPrintout(std::move(content));
            },
            [](const CPrintout& printout)
            { return static_cast<long long>(std::get<Content>(printout.content).*Member); }};
}
} // namespace

// A value added to an enumeration reads back from a journal written with it, so a good journal
// never reads as damaged; past the enumeration it is damage.
TEST(PrintoutText, EnumerationFieldsReadEveryValueTheirEnumerationHasAndNoOther)
{
    using Result = CResultPrintInputs;
    using Certificate = CBloodTypeCertificateData;
    const CEnumField fields[] = {
        EnumField<Result, &Result::instrumentType>("instrument type", INSTRUMENT_TYPE_OSTRANA),
        EnumField<Result, &Result::language>("language", std::size(InstrumentLanguageNames) - 1),
        EnumField<Result, &Result::dateFormat>("date format", std::size(InstrumentDateFormatNames) - 1),
        EnumField<Result, &Result::testType>("test type, none last", TEST_TYPE_NONE),
        EnumField<Result, &Result::species>("species, none last", PATIENT_SPECIES_NONE),
        EnumField<Certificate, &Certificate::resultClass>("result class, none last", BLOOD_TYPE_PROB_NONE),
        EnumField<Certificate, &Certificate::layout>("layout, none last", std::size(PrinterLayouts)),
        EnumField<Certificate, &Certificate::language>("certificate language, the user interface's last",
                                                       std::size(InstrumentLanguageNames)),
    };
    for (const CEnumField& field : fields)
    {
        SCOPED_TRACE(field.what);
        // Zero and the last value must survive writing and reading unchanged.
        for (const long long value : {0LL, field.last})
        {
            CPrintout read;
            std::string damage;
            EXPECT_TRUE(ReadPrintoutText(PrintoutText(field.with(value)), read, damage)) << damage;
            EXPECT_EQ(field.read(read), value);
        }
        // One value below and one above the range must both be refused, with a message naming the
        // range. For example, a last value of 5 gives "from 0 to 5".
        for (const long long value : {-1LL, field.last + 1})
        {
            CPrintout read;
            std::string damage;
            EXPECT_FALSE(ReadPrintoutText(PrintoutText(field.with(value)), read, damage));
            EXPECT_THAT(damage,
                        ::testing::HasSubstr("is not a number from 0 to " + std::to_string(field.last)));
        }
    }
}
