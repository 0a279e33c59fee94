#pragma once
// A toolbar on a window that plays its owner, for the toolbar button tests: the owner notes
// the commands, prompts and edit-box commands it gets, answers WM_TBEDIT_COMMAND as told and
// may react to each (as an owner that rebuilds its toolbar does).
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include <windows.h>

#include "classlib/classlib.h"
#include "classlib/serialization/archive.h"
#include "classlib/toolbar/toolbar.h"

namespace tvx_test {

constexpr UINT tbedit_command = WM_APP + 0x103;
constexpr UINT set_message_string = 0x0362;

class COwnerWnd : public CWnd {
public:
    BOOL CreateOwner() {
        return CreateEx(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 200), nullptr, 0);
    }
    LRESULT m_answer = 0;
    std::vector<std::pair<WPARAM, LPARAM>> m_tbedit;
    std::vector<WPARAM> m_commands;
    std::vector<WPARAM> m_prompts;
    // Runs, when set, after each of the three is noted, with its message.
    std::function<void(UINT message)> m_react;

protected:
    LRESULT OnTbEdit(WPARAM w, LPARAM l) {
        m_tbedit.emplace_back(w, l);
        react(tbedit_command);
        return m_answer;
    }
    LRESULT OnPrompt(WPARAM w, LPARAM) {
        m_prompts.push_back(w);
        react(set_message_string);
        return 0;
    }
    BOOL OnCommand(WPARAM w, LPARAM) override {
        m_commands.push_back(w);
        react(WM_COMMAND);
        return TRUE;
    }
    void react(UINT message) {
        if (m_react) m_react(message);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwnerWnd, CWnd)
    ON_MESSAGE(tbedit_command, &COwnerWnd::OnTbEdit)
    ON_MESSAGE(set_message_string, &COwnerWnd::OnPrompt)
END_MESSAGE_MAP()

// An owner with a horizontal toolbar across its top.
struct toolbar_host {
    COwnerWnd owner;
    CMFCToolBar toolbar;
    explicit toolbar_host(UINT id = 100) {
        owner.CreateOwner();
        toolbar.Create(&owner, WS_CHILD | WS_VISIBLE | CBRS_TOP, id);
        toolbar.SetWindowPos(nullptr, 0, 0, 800, 40, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Inserts BUTTON (the toolbar owns it) and lays the toolbar out.
    template <typename T>
    T* add(T* button) {
        toolbar.InsertButton(button);
        toolbar.AdjustLayout();
        return button;
    }
};

// OBJECT's stored form (its Serialize into a memory file, as a toolbar's state is written).
// With PART, a class OBJECT derives from, only what PART's own Serialize writes: the head of
// the form that a derived class's fields follow.
template <typename Part = void, typename T>
std::vector<BYTE> stored(T& object) {
    static_assert(std::is_base_of_v<CObject, T>);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        if constexpr (std::is_void_v<Part>) object.Serialize(ar);
        else static_cast<Part&>(object).Part::Serialize(ar);
        ar.Close();
    }
    return file.Detach();
}

// BUTTON read from BYTES.
inline void load(CMFCToolBarButton& button, const std::vector<BYTE>& bytes) {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    button.Serialize(ar);
}

// Runs the thread's posted messages.
inline void pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// The keyboard as if only the keys in DOWN were held.
inline void hold_keys(std::initializer_list<BYTE> down) {
    BYTE state[256] = {};
    for (BYTE key : down) state[key] = 0x80;
    ::SetKeyboardState(state);
}

}  // namespace tvx_test
