#pragma once
// The application's message box. The user interface installs the real one; until then
// the text goes to standard error.
#include "platform/WinTypes.h"

#include <functional>
#include <string>

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
constexpr int IDOK = 1;

using MessageBoxHandler = std::function<int(const std::string& text, UINT type)>;

// Returns the handler that was installed before; an empty handler restores standard error.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a Windows-1252 text with the application name as caption and waits for the answer.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);

// A line the person who started the program was told on standard output: a box that falls back
// to standard error with the same text says nothing more.
void NoteToldLine(const std::string& line);
// Where no box can show: the text on standard error, unless it was told already.
int FallBackToStandardError(const std::string& text);
