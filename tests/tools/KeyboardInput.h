#pragma once
// Typing on the on-screen keyboard by real clicks on its keys.
#include "tests/tools/WidgetInput.h"
#include "ui/KeyBoard.h"

#include <gtest/gtest.h>

#include <string>

// A real click on a field button, then the command it posts.
inline void ClickAndWait(CWnd& button)
{
    ASSERT_TRUE(button.IsWindowVisible());
    QWidget* widget = button.GetWidget();
    Click(widget, widget->rect().center());
    ProcessPostedEvents();
}

// The key of the set whose label is the text.
inline CUICharacter& KeyLabelled(CUIKeySet& keys, const std::string& label)
{
    for (int i = 0; i < keys.GetCount(); ++i)
        if (keys.GetKey(i).record->label == label)
            return keys.GetKey(i);
    ADD_FAILURE() << "no key " << label;
    return keys.GetKey(0);
}

inline void ClickDigits(CUIKeyBoard& keyboard, const std::string& digits)
{
    for (const char c : digits)
        ClickAndWait(KeyLabelled(keyboard.digitKeys, std::string(1, c)));
}
