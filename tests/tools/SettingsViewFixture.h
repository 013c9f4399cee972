#pragma once
// A settings view (TView) built standalone over a temporary drives folder, opened as a view opens
// it with a view to return to, and what its Done leaves behind: the settings files on the drive, the
// settings-changed notifications and the log.
#include "foundation/Log.h"
#include "foundation/SettingsCollection.h"
#include "tests/tools/DateFormatGuard.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/ViewTestFixture.h"
#include "tests/tools/WidgetInput.h"
#include "ui/ViewFunctor.h"
#include "ui/ViewInterface.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

class SettingsChangedCounter : public CInstrumentSettingsChangedCallBack
{
public:
    void OnSettingsLoaded() override {}
    void OnSettingsChanged() override { ++count; }

    int count = 0;
};

// Where the settings views go back to; static, as a view's functor keeps it after the test.
inline CViewFunctor SettingsViewReturnFunctor;

template <class TView> class SettingsViewFixture : public ViewTestFixture<TView, TempDrivesTest>
{
protected:
    void SetUp() override
    {
        ViewTestFixture<TView, TempDrivesTest>::SetUp();
        if (this->HasFatalFailure())
            return;
        this->BuildStandIn(SettingsViewReturnFunctor);
    }

    static CInstrumentViewInterface* Current() { return CViewSwitcher::Instance().GetCurrent(); }

    // A real click on a field or button, then the command it posted.
    static void Press(CWnd& control)
    {
        QWidget* widget = control.GetWidget();
        ASSERT_NE(widget, nullptr);
        Click(widget, widget->rect().center());
        ProcessPostedEvents();
    }

    // The lines of a settings file ("settings.zel" for the user's), without their line ends.
    std::vector<std::string> SettingsLines(const std::string& file) const
    {
        std::vector<std::string> lines;
        std::ifstream in(this->OnDrive(file), std::ios::binary);
        for (std::string line; std::getline(in, line);)
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // The lines of the file that start with the prefix, in file order.
    std::vector<std::string> SettingsLinesStartingWith(const std::string& file,
                                                       const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : SettingsLines(file))
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

    RecordingLogSink log;
    CLogClient logClient{"LIS"};
    SettingsChangedCounter changes;
    DateFormatGuard dateFormats;
};
