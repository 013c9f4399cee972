#pragma once
// Keyboard layouts of the input language. Nothing system-wide changes here: an activation is
// recorded for this process only, where the program (and its tests) can read it back.
#include "platform/WinTypes.h"

#include <string>
#include <vector>

// A loaded layout: its identifier's position in the process's list of loaded layouts, plus one.
using HKL = std::uintptr_t;

constexpr UINT KLF_ACTIVATE = 0x1;

// Loads the layout named by its eight-hex-digit identifier ("00000409") and, with KLF_ACTIVATE,
// makes it the active one. 0 for an identifier that is not eight hexadecimal digits.
HKL LoadKeyboardLayoutA(LPCSTR layoutId, UINT flags);

// The active layout's identifier; empty before any activation.
std::string GetActiveKeyboardLayout();
// Every activation of this process, oldest first.
std::vector<std::string> GetKeyboardLayoutActivations();
