#pragma once

// What the Win32 build's own modal dialogs share: a dialog template built in
// memory, and the place a dialog opens at.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstddef>
#include <vector>

namespace vex::platform {

// An in-memory dialog template: DLGTEMPLATE and DLGITEMTEMPLATE records, each
// word-aligned, with class and title as words. In memory rather than a DIALOGEX
// resource, so the library carries it into every program that links it (the
// tests too), not only into the one built with the resource script.
class DialogTemplate {
public:
    // A modal frame with a title and a system menu, in dialog units.
    DialogTemplate(const wchar_t* title, short width, short height);
    // A control of a predefined class (kButton, kEdit, kStatic).
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
              const wchar_t* title);
    [[nodiscard]] const DLGTEMPLATE* get() const {
        return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data());
    }

    static constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082;

private:
    void append(const void* p, std::size_t n);
    void word(WORD w) { append(&w, sizeof w); }
    void text(const wchar_t* s);
    void align(std::size_t n);
    std::vector<unsigned char> bytes_;
};

// Centres the dialog on its owner, within the work area of the owner's monitor
// (DS_CENTER would centre it on the screen). For WM_INITDIALOG.
void centreOnOwner(HWND dialog);

}  // namespace vex::platform
