/*
 * Registers the control wrappers' run-time class information and implements the members that need
 * more than one message: reading a combo box item's text and wrapping an extended combo box's
 * child controls.
 */
#include "classlib/controls.h"

#include <string>

#include "classlib/thread_state.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBoxEx, CComboBox)

int CComboBox::GetLBText(int index, CString& text) const {
    text.Empty();
    auto n = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (n == CB_ERR) return CB_ERR;
    // Room for the reported length plus a terminator. The text is then cut to the count
    // CB_GETLBTEXT returns, so the result is text.GetLength().
    std::wstring buffer(static_cast<size_t>(n) + 1, L'\0');
    n = SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    if (n == CB_ERR) return CB_ERR;
    buffer.resize(static_cast<size_t>(n));
    text = buffer;
    return text.GetLength();
}

namespace {

template <typename T>
T* temporary_control(HWND hWnd) {
    if (hWnd == nullptr) return nullptr;
    // An attached permanent wrapper of the requested type is reused; otherwise a temporary wrapper
    // of that type is given the handle.
    if (auto* wnd = dynamic_cast<T*>(CWnd::FromHandlePermanent(hWnd))) return wnd;
    return classlib::details::temporary<T>(hWnd, [hWnd](T& w) { w.m_hWnd = hWnd; });
}

}  // namespace

CComboBox* CComboBoxEx::GetComboBoxCtrl() const {
    return temporary_control<CComboBox>(reinterpret_cast<HWND>(SendMessage(CBEM_GETCOMBOCONTROL)));
}

CEdit* CComboBoxEx::GetEditCtrl() const {
    return temporary_control<CEdit>(reinterpret_cast<HWND>(SendMessage(CBEM_GETEDITCONTROL)));
}
