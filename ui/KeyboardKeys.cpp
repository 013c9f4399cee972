/*
 * Provides the case conversion of key captions, the key sets and the framed edit box. A key set
 * allocates one key per record with consecutive control ids, which lets FindById turn a command id
 * into an index by subtraction. Relabel and RelabelForCase change captions and record pointers in
 * place without recreating windows. The editor creates its frame before its edit box, and SetRect
 * keeps the edit box two pixels inside the frame.
 */
#include "ui/KeyboardKeys.h"

#include "foundation/StringHelpers.h"
#include "ui/InstrumentFont.h"

#include <new>

namespace
{
// Lower and upper case of the letters beyond ASCII the keyboard knows, in Windows-1252.
constexpr unsigned char LowerLetters[] = {0xE7, 0xE6, 0xF8, 0xE5, 0xE4, 0xF6, 0xFC};
// The two tables pair by index: entry i of one is the other case of entry i of the other, and both
// hold seven entries, so the loop below can use either size.
constexpr unsigned char UpperLetters[] = {0xC7, 0xC6, 0xD8, 0xC5, 0xC4, 0xD6, 0xDC};
} // namespace

void ConvertCharCase(char& c, bool upper)
{
    const auto byte = static_cast<unsigned char>(c);
    // ASCII letters are converted arithmetically and return at once; only bytes outside those
    // ranges reach the table search.
    if (upper && c >= 'a' && c <= 'z')
    {
        c = char(c - 'a' + 'A');
        return;
    }
    if (!upper && c >= 'A' && c <= 'Z')
    {
        c = char(c - 'A' + 'a');
        return;
    }
    const unsigned char* from = upper ? LowerLetters : UpperLetters;
    const unsigned char* to = upper ? UpperLetters : LowerLetters;
    for (std::size_t i = 0; i < sizeof LowerLetters; ++i)
        if (byte == from[i])
        {
            c = char(to[i]);
            return;
        }
}

char KeyCharacterForCase(char c, bool caps)
{
    // The underscore is handled first because ConvertCharCase leaves it unchanged.
    if (c == '_')
        return caps ? '_' : '-';
    ConvertCharCase(c, caps);
    return c;
}

CUIKeySet::~CUIKeySet()
{
    for (CUICharacter* key : keys)
        delete key;
}

void CUIKeySet::Create(CWnd* view, const CUIKeyRecord* table, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // When allocation fails, creation stops with the keys made so far kept, so GetCount
        // reports fewer than count and a later Relabel with the full table returns false.
        auto* key = new (std::nothrow) CUICharacter;
        if (key == nullptr)
            return;
        // The key points into the caller's table, which therefore has to outlive the key set.
        key->record = &table[i];
        key->Create(table[i].label, view, UINT(TakeNextControlId()), RECT());
        keys.push_back(key);
    }
}

bool CUIKeySet::Relabel(const CUIKeyRecord* table, int count)
{
    if (count != GetCount())
        return false;
    for (int i = 0; i < count; ++i)
    {
        keys[std::size_t(i)]->record = &table[i];
        keys[std::size_t(i)]->SetText(table[i].label, false);
    }
    return true;
}

void CUIKeySet::ShowAll(bool show)
{
    for (CUICharacter* key : keys)
        if (key->m_hWnd)
            key->ShowWindow(show ? SW_SHOWNORMAL : SW_HIDE);
}

void CUIKeySet::RelabelForCase(bool caps)
{
    for (CUICharacter* key : keys)
    {
        // Only one-character labels are candidates, and letters are recognised by their capital
        // forms (A to Z, underscore, the upper table), so a table whose labels are lowercase is
        // left unchanged.
        if (key->record == nullptr || key->record->label.size() != 1)
            continue;
        const char c = key->record->label[0];
        const auto byte = static_cast<unsigned char>(c);
        bool letter = (c >= 'A' && c <= 'Z') || c == '_';
        for (const unsigned char upper : UpperLetters)
            letter = letter || byte == upper;
        if (letter)
            key->SetText(std::string(1, KeyCharacterForCase(c, caps)), false);
    }
}

CUICharacter* CUIKeySet::FindById(UINT id)
{
    if (keys.empty())
        return nullptr;
    const UINT first = keys.front()->GetControlId();
    // With the first key at id 200, id 203 gives index 3; the first test keeps the unsigned
    // subtraction from wrapping, the second rejects ids past the last key.
    if (id < first || id - first >= keys.size())
        return nullptr;
    return keys[id - first];
}

CUIKeyBoardEditor::CUIKeyBoardEditor()
    : CViewEditField(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0)
{
}

void CUIKeyBoardEditor::SetRect(const RECT& rect)
{
    if (frame.m_hWnd)
        frame.MoveWindow(&rect, TRUE);
    RECT inner = rect;
    // For a frame at 0,0,100,30 the edit box goes to 2,2,98,28, leaving the frame's painted border
    // visible.
    InflateRect(&inner, -2, -2);
    if (edit.m_hWnd)
        edit.MoveWindow(&inner, TRUE);
}

void CUIKeyBoardEditor::Show(bool show)
{
    const int command = show ? SW_SHOWNORMAL : SW_HIDE;
    if (frame.m_hWnd)
        frame.ShowWindow(command);
    if (edit.m_hWnd)
        edit.ShowWindow(command);
}

void CUIKeyBoardEditor::Create(CWnd* parent, CInstrumentBase* host)
{
    const int frameId = TakeNextControlId();
    if (!frame.CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, RECT(), parent,
                        UINT(frameId)))
        ReportWindowCreateError(frameId);
    controlId = TakeNextControlId();
    if (!edit.CreateEx(exStyle, "EDIT", nullptr, style, RECT(), parent, UINT(controlId)))
    {
        ReportWindowCreateError(controlId);
        return;
    }
    if (host && host->font)
        edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(host->font), TRUE);
    // This second WM_SETFONT replaces the host's font, so the edit box ends up with the title
    // font.
    edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(CTitleFont::Instance().GetFont()), TRUE);
}

void CUIKeyBoardEditor::CFrame::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    // A one-pixel grey ring around a darker fill gives the frame its sunken look.
    dc.FillSolidRect(&client, RGB(128, 128, 128));
    InflateRect(&client, -1, -1);
    dc.FillSolidRect(&client, RGB(64, 64, 64));
}
