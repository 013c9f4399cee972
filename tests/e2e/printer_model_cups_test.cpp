// The analyzers' printer models among the installed queues: CUPS queue names have no blanks, so a
// queue is known as a model by what the scheduler says the printer is, and the model's printout
// goes to that queue.
#include "print/PrinterScript.h"

#include "tests/tools/CupsFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

namespace
{
class PrinterModelCups : public PrivateCupsLabTest
{
protected:
    void SetUp() override
    {
        PrivateCupsLabTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A queue described as one of the models, one described as another printer, and one whose
        // description only begins like a model.
        for (const auto& [queue, description] :
             std::map<std::string, std::string>{{"deskjet", "HP DESKJET 6940 SERIES"},
                                                {"laser", "Brother HL-2030"},
                                                {"oki", "OKI B2400 extra"}})
        {
            ASSERT_TRUE(Cups().AddQueue(queue)) << Cups().Error();
            ASSERT_TRUE(Cups().Admin({"lpadmin", "-p", queue, "-D", description})) << Cups().Error();
        }
    }
};

TEST_F(PrinterModelCups, AQueueIsTheModelItsDescriptionNamesAndTheModelPrintsThere)
{
    const std::map<eInstrumentPrinter, std::string> queues = GetInstalledPrinterQueues();
    // Model 1 is "HP Deskjet 6940 series"; no other model is installed.
    EXPECT_EQ(queues,
              (std::map<eInstrumentPrinter, std::string>{{static_cast<eInstrumentPrinter>(1), "deskjet"}}));
    EXPECT_EQ(GetInstalledPrinterModels(), std::set<eInstrumentPrinter>{static_cast<eInstrumentPrinter>(1)});

    CPrinterScript script;
    script.AddLine("Model page");
    ASSERT_TRUE(PrintScriptOnPrinterModel(script, false, 1));
    const auto job = Cups().WaitForJob("deskjet", HangBound);
    ASSERT_TRUE(job) << Cups().LogTail();
    const auto text = PdfText(*job);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Model page"), std::string::npos);

    // A model that is not installed has no queue to print on.
    CPrinterScript other;
    other.AddLine("Nowhere");
    EXPECT_FALSE(PrintScriptOnPrinterModel(other, false, 6));
    EXPECT_FALSE(Cups().WaitForJob("oki", std::chrono::milliseconds(500)));
}
} // namespace
