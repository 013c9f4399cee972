#pragma once
// Message boxes with a caption answered at once, as a user pressing OK would, and kept for the test.
#include "platform/Dialogs.h"

#include <vector>

class RecordedMessageBoxes
{
public:
    RecordedMessageBoxes()
    {
        SetCaptionedMessageBoxHandler(
            [this](const CMessageBoxRequest& request)
            {
                m_shown.push_back(request);
                return IDOK;
            });
    }
    ~RecordedMessageBoxes() { SetCaptionedMessageBoxHandler({}); }
    RecordedMessageBoxes(const RecordedMessageBoxes&) = delete;
    RecordedMessageBoxes& operator=(const RecordedMessageBoxes&) = delete;

    // What each box showed, in order; read on the user-interface thread.
    const std::vector<CMessageBoxRequest>& Shown() const { return m_shown; }

private:
    std::vector<CMessageBoxRequest> m_shown;
};
