#pragma once
// The pieces of the on-screen keyboard: the key record (what a key shows and types), the key (a
// user button that points at its record), the key set that creates, relabels and shows a group of
// keys, the case conversion of Windows-1252 letters, and the keyboard's edit box in its frame.
#include "ui/Buttons.h"
#include "ui/ViewEditField.h"

#include <string>
#include <vector>

struct CUIKeyRecord
{
    std::string label;
    // A Windows-1252 character, or a key code when virtualKey is set.
    char character = 0;
    // Sent as a key message with the extended-key bit.
    bool virtualKey = false;
    // WM_KEYDOWN for key codes, WM_CHAR for characters, WM_DEADCHAR for accents.
    UINT message = 0;
};

// "a" to "z" and the Nordic and German letters çæøåäöü with their capitals; every other character,
// ß and the accents among them, stays.
void ConvertCharCase(char& c, bool upper);

// The character a letter or special key shows and types in the given case. With caps off the
// underscore key shows and types "-": a hyphen could not be typed otherwise.
char KeyCharacterForCase(char c, bool caps);

class CUICharacter : public CFunctionKeyb
{
public:
    CUICharacter() : CFunctionKeyb(4) {}

    const CUIKeyRecord* record = nullptr; // not owned
};

class CUIKeySet
{
public:
    CUIKeySet() = default;
    ~CUIKeySet();
    CUIKeySet(const CUIKeySet&) = delete;
    CUIKeySet& operator=(const CUIKeySet&) = delete;

    // One key per record, captioned with its label, each with the next control id, so the ids of a
    // set are consecutive.
    void Create(CWnd* view, const CUIKeyRecord* table, int count);
    // False, with nothing changed, when the count is not the number of keys.
    bool Relabel(const CUIKeyRecord* table, int count);
    void ShowAll(bool show);
    // Captions of one-letter keys in the case; what the keys type is the view's business.
    void RelabelForCase(bool caps);

    int GetCount() const { return int(keys.size()); }
    CUICharacter& GetKey(int index) { return *keys[std::size_t(index)]; }
    // The key of a command id; null for ids outside the set.
    CUICharacter* FindById(UINT id);

private:
    std::vector<CUICharacter*> keys;
};

// The edit box of the keyboard inside a bordered frame two pixels wider on every side.
class CUIKeyBoardEditor : public CViewEditField
{
public:
    CUIKeyBoardEditor();

    virtual void SetRect(const RECT& rect);
    void Move(const RECT& rect) override { SetRect(rect); }
    void Show(bool show) override;
    // The frame first, then the edit box, each with the next control id; the edit box's id is the
    // editor's. The edit box keeps font type 1.
    void Create(CWnd* parent, CInstrumentBase* host) override;

    // A sunken border around the edit box.
    class CFrame : public CWnd
    {
    protected:
        void OnPaint() override;
    };
    CFrame frame;
};
