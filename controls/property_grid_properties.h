#pragma once
// The publisher's property classes for CTvxPropertyGridCtrl: the members, flags and
// operations that the grid relies on (row colours, icons before the name, the edit button,
// refusable spin steps, colour changes that a listener can refuse).
#include <cstdint>

#include <windows.h>

#include "classlib/propgrid/property.h"

class CTvxPropertyGridCtrl;

// Flags of CTvxPropertyGridProperty::m_dwExFlags that the grid reads or writes.
namespace tvx::details::prop_flags {
constexpr DWORD combo_keeps_focus = 0x10;   // the in-place combo box losing the focus ends nothing
constexpr DWORD checking_typed = 0x400;     // the grid checks a list's typed value before a click
constexpr DWORD hold_edit = 0x800;          // with one of hold_edit_with, the edit cannot be ended
constexpr DWORD hold_edit_with = 0x420010;
constexpr DWORD bold_value_tip = 0x1000;
constexpr DWORD row_icon = 0x4000;          // a square icon one row high precedes the name
constexpr DWORD button_pressed = 0x20000;   // while ClickButton runs
constexpr DWORD small_icon = 0x80000;       // a small icon precedes the name
constexpr DWORD hold_edit_extra = 0x400000;
}  // namespace tvx::details::prop_flags

namespace tvx::details {
// The row colour of PROP: its own for the publisher's properties and colour properties, the
// common colour for a group of the publisher's; -1 for none.
COLORREF row_color_of(const CMFCPropertyGridProperty* prop);
}  // namespace tvx::details

class CTvxPropertyGridProperty : public CMFCPropertyGridProperty {
    DECLARE_DYNAMIC(CTvxPropertyGridProperty)
public:
    using CMFCPropertyGridProperty::CMFCPropertyGridProperty;

    DWORD m_dwExFlags = 0;
    COLORREF m_clrRow = static_cast<COLORREF>(-1);
    // Right edges, in the grid's client coordinates, of the icons drawn before the name.
    int m_nIconRight = 0;
    int m_nImageRight = 0;

    // Whether this property's name counts when the grid fits its name column.
    virtual BOOL IsNameMeasured() { return TRUE; }
    // Raises WIDTH to what this property and its shown sub-items need in the name column
    // (DC has the grid's font selected).
    virtual void CalcNameWidth(CDC* dc, int& width);
    // The reaction to the property's edit button.
    virtual void OnClickEditButton(int x, int y);
    // True refuses this step (the signed delta) of the in-place spin control.
    virtual bool OnSpinDelta(int delta);

    // Presses the edit button: pressed look, OnClickEditButton, released look, then the
    // focus to the in-place control (else the grid).
    void ClickButton(int x, int y);

};

// A group whose rows share a colour when all its sub-items have the same one.
class CTvxPropertyGridGroupProperty : public CMFCPropertyGridProperty {
    DECLARE_DYNAMIC(CTvxPropertyGridGroupProperty)
public:
    explicit CTvxPropertyGridGroupProperty(const CString& name, DWORD_PTR data = 0)
        : CMFCPropertyGridProperty(name, data, FALSE) {}

    // The colour every sub-item has (a nested group by its own common colour); -1 when one
    // has none or they differ, and for a group without sub-items.
    COLORREF GetCommonColor() const;
    bool HasCommonColor() const { return GetCommonColor() != static_cast<COLORREF>(-1); }
};

class CTvxPropertyGridColorProperty : public CMFCPropertyGridColorProperty {
    DECLARE_DYNAMIC(CTvxPropertyGridColorProperty)
public:
    // Bits of m_dwChangeFlags.
    static constexpr DWORD apply_unchanged = 1;
    static constexpr DWORD change_running = 2;
    static constexpr DWORD change_refused = 4;
    static constexpr DWORD report_success = 8;

    using CMFCPropertyGridColorProperty::CMFCPropertyGridColorProperty;

    DWORD m_dwChangeFlags = 0;
    COLORREF m_clrRow = static_cast<COLORREF>(-1);
    CString m_strError;

    // Offers NEW_COLOR to the grid's listeners (the property-changed notification), who may
    // refuse it; answers whether the colour counts as applied. A refused or failed change
    // leaves colour, value and the apply-unchanged bit as they were. When a listener removes
    // the property, which deletes it, the answer is false and nothing of it is touched.
    bool ChangeColor(COLORREF newColor);

    // For a listener during the property-changed notification: refuses the change, shows
    // ERROR (when not empty) at the in-place control, and, with REPORT_SUCCESS, lets
    // ChangeColor answer true all the same.
    void RefuseChange(const CString& error = CString(), bool reportSuccess = false);
    // The next ChangeColor notifies even when the colour does not change.
    void ApplyUnchanged() noexcept { m_dwChangeFlags |= apply_unchanged; }
};

class CTvxPropertyGridButtonProperty : public CTvxPropertyGridProperty {
    DECLARE_DYNAMIC(CTvxPropertyGridButtonProperty)
public:
    CTvxPropertyGridButtonProperty(const CString& name, const COleVariant& value, LPCWSTR description = nullptr,
                                   DWORD_PTR data = 0);
};

// The common base of the list and yes/no properties: the value is one of the options; a
// typed text that is no option is refused.
class prop_list_base : public CTvxPropertyGridProperty {
    DECLARE_DYNAMIC(prop_list_base)
public:
    using CTvxPropertyGridProperty::CTvxPropertyGridProperty;
    BOOL TextToVar(const CString& text) override;
};

class CTvxPropertyGridListProperty : public prop_list_base {
    DECLARE_DYNAMIC(CTvxPropertyGridListProperty)
public:
    CTvxPropertyGridListProperty(const CString& name, const CString& value, LPCWSTR description = nullptr,
                                 DWORD_PTR data = 0);
};

class CTvxPropertyGridBoolProperty : public prop_list_base {
    DECLARE_DYNAMIC(CTvxPropertyGridBoolProperty)
public:
    CTvxPropertyGridBoolProperty(const CString& name, bool value, LPCWSTR description = nullptr, DWORD_PTR data = 0);
};
