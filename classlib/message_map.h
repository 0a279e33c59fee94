/*
 * Each entry records the message, notification code and id range it answers, together with a
 * thunk. BEGIN_MESSAGE_MAP and END_MESSAGE_MAP build a static entry array ended by a zero message,
 * plus a map that points to the named base class's map function. The ON_* macros expand to entries
 * inside that array and name handlers through the ThisClass alias that BEGIN_MESSAGE_MAP sets up.
 */
#pragma once
// Message maps: a class lists the messages it handles between BEGIN_MESSAGE_MAP and
// END_MESSAGE_MAP; a window looks a message up in its own class's map first, then in its
// bases' maps. Each entry carries a small function that unpacks the message's parameters
// for the handler's signature, so a handler has the ordinary typed form
// (void OnSysCommand(UINT, LPARAM), void OnBnClickedBack(), ...).
#include <type_traits>

#include <windows.h>

#include "classlib/object.h"
#include "classlib/types.h"

// Declared only, so the thunk declarations below can name these classes.
class CCmdTarget;
class CWnd;
class CMenu;
class CDC;

// Reflected notifications: a control's own map sees its parent's WM_COMMAND and WM_NOTIFY
// under this offset before the parent's map does.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

namespace classlib::details {

// Runs the handler; answers whether the message counts as handled and sets RESULT.
using handler_thunk = bool (*)(CCmdTarget* target, WPARAM wparam, LPARAM lparam, LRESULT& result);

// A marker in message_entry::message for an entry whose message is a registered one.
constexpr UINT registered_message = 0xFFFFFFFFu;
// A marker in message_entry::code for a menu or accelerator command.
constexpr UINT command_code = 0xFFFFFFFFu;

// One row of a map; rows for the same message differ by notification code and id range.
struct message_entry {
    UINT message;  // 0 ends a map
    UINT code;     // notification code of WM_COMMAND / WM_NOTIFY entries
    // Inclusive id range; both hold the one id for ON_COMMAND and ON_CONTROL, and 0 to 0xFFFF for
    // reflected rows.
    UINT first_id;
    UINT last_id;
    // Points at a variable, so the id can be filled in at run time after the table is built.
    const UINT* registered;  // the message id of an ON_REGISTERED_MESSAGE entry
    // Null only in the terminating row.
    handler_thunk thunk;
};

struct message_map {
    // A function returning the base class's map rather than the map itself: each map is a local
    // static of such a function and has no name of its own to point to.
    const message_map* (*base)();
    // An array ended by a row whose message is 0.
    const message_entry* entries;
};

template <typename T> struct member_of;
// Splits a pointer-to-member type into its class; for an inherited handler named as
// &ThisClass::OnX, the class is the base that declares it.
template <typename C, typename T> struct member_of<T C::*> { using type = C; };
template <auto F> using class_of = typename member_of<decltype(F)>::type;
// Unchecked downcast: the target must really be an object of that class.
template <auto F> class_of<F>* object(CCmdTarget* target) { return static_cast<class_of<F>*>(target); }

// Handler forms, one per parameter list.
template <auto F> bool call_void(CCmdTarget* t, WPARAM, LPARAM, LRESULT& r) { (object<F>(t)->*F)(); r = 0; return true; }
// The command id is the low word of wParam, so one handler can serve a whole range.
template <auto F> bool call_command_id(CCmdTarget* t, WPARAM w, LPARAM, LRESULT& r) { (object<F>(t)->*F)(static_cast<UINT>(LOWORD(w))); r = 0; return true; }
// The handler's return value is the result, unchanged.
template <auto F> bool call_message(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) { r = (object<F>(t)->*F)(w, l); return true; }
template <auto F> bool call_notify(CCmdTarget* t, WPARAM, LPARAM l, LRESULT& r) {
    // Preset to 0 so a handler may leave the result untouched.
    r = 0;
    (object<F>(t)->*F)(reinterpret_cast<NMHDR*>(l), &r);
    return true;
}
// wParam is the system command; lParam is passed on whole.
template <auto F> bool call_sys_command(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) { (object<F>(t)->*F)(static_cast<UINT>(w), l); r = 0; return true; }
template <auto F> bool call_min_max(CCmdTarget* t, WPARAM, LPARAM l, LRESULT& r) { (object<F>(t)->*F)(reinterpret_cast<MINMAXINFO*>(l)); r = 0; return true; }
// wParam is the timer id.
template <auto F> bool call_timer(CCmdTarget* t, WPARAM w, LPARAM, LRESULT& r) { (object<F>(t)->*F)(static_cast<UINT_PTR>(w)); r = 0; return true; }
// wParam is the size type; the low and high words of lParam are the new client width and height,
// read as signed 16-bit values (0xFFFF gives -1).
template <auto F> bool call_size(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) {
    (object<F>(t)->*F)(static_cast<UINT>(w), static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
    r = 0;
    return true;
}
template <auto F> bool call_create(CCmdTarget* t, WPARAM, LPARAM l, LRESULT& r) {
    // The handler's answer is the result: 0 to go on, -1 to stop the window being created.
    r = (object<F>(t)->*F)(reinterpret_cast<LPCREATESTRUCTW>(l));
    return true;
}
// wParam is nonzero when the window is shown; lParam is the status code.
template <auto F> bool call_show(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) { (object<F>(t)->*F)(w != 0, static_cast<UINT>(l)); r = 0; return true; }
// wParam holds the key and button flags; the point comes from lParam.
template <auto F> bool call_mouse(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) { (object<F>(t)->*F)(static_cast<UINT>(w), CPoint(l)); r = 0; return true; }
// The low word of lParam is the repeat count, the high word the scan code and key flags.
template <auto F> bool call_key(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) {
    (object<F>(t)->*F)(static_cast<UINT>(w), LOWORD(l), HIWORD(l));
    r = 0;
    return true;
}
// The message number under which the WM_CTLCOLOR* messages are mapped.
constexpr UINT ctl_color_entry = 0x0019;
// No parameters; the handler's UINT becomes the result, such as WM_GETDLGCODE's DLGC_ bits or
// WM_QUERYENDSESSION's permission.
template <auto F> bool call_uint(CCmdTarget* t, WPARAM, LPARAM, LRESULT& r) { r = static_cast<LRESULT>((object<F>(t)->*F)()); return true; }
// wParam read as a flag, for WM_ENABLE and WM_ENDSESSION alike.
template <auto F> bool call_enable(CCmdTarget* t, WPARAM w, LPARAM, LRESULT& r) { (object<F>(t)->*F)(w != 0); r = 0; return true; }
template <auto F> bool call_nc_create(CCmdTarget* t, WPARAM, LPARAM l, LRESULT& r) {
    // A zero answer makes the window's creation fail.
    r = (object<F>(t)->*F)(reinterpret_cast<LPCREATESTRUCTW>(l));
    return true;
}
// wParam says which style changed (GWL_STYLE or GWL_EXSTYLE); lParam holds the old and new values.
template <auto F> bool call_style_changed(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) {
    (object<F>(t)->*F)(static_cast<int>(w), reinterpret_cast<LPSTYLESTRUCT>(l));
    r = 0;
    return true;
}
template <auto F> bool call_measure_item(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) {
    (object<F>(t)->*F)(static_cast<int>(w), reinterpret_cast<LPMEASUREITEMSTRUCT>(l));
    // TRUE tells the sender the item was measured.
    r = TRUE;
    return true;
}
// The low word of wParam holds the key flags, the high word the signed wheel delta (0xFF88 gives
// -120); the point is in screen coordinates.
template <auto F> bool call_mouse_wheel(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) {
    r = (object<F>(t)->*F)(LOWORD(w), static_cast<short>(HIWORD(w)), CPoint(l));
    return true;
}
// wParam is the system parameter flag; lParam names the changed setting area and may be null.
template <auto F> bool call_setting_change(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) {
    (object<F>(t)->*F)(static_cast<UINT>(w), reinterpret_cast<LPCWSTR>(l));
    r = 0;
    return true;
}
// These need the window and device-context wrappers; defined in gdi.h.
template <auto F> bool call_scroll(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r);
template <auto F> bool call_erase(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r);
template <auto F> bool call_ctl_color(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r);
// These need the window and menu wrappers; defined in window.h.
template <auto F> bool call_init_menu_popup(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r);
template <auto F> bool call_focus(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r);
template <auto F> bool call_capture_changed(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r);

}  // namespace classlib::details

// Ends in private:, so whatever follows the macro in the class is private until the next access
// label.
#define DECLARE_MESSAGE_MAP()                                                   \
protected:                                                                      \
    static const ::classlib::details::message_map* GetThisMessageMap();         \
    const ::classlib::details::message_map* GetMessageMap() const override;     \
                                                                                \
private:

// Defines both map functions. ThisClass is what the ON_WM_* macros name their handlers through,
// and the static_assert rejects a baseClass that is not a base. The macro leaves the entry array
// open for the ON_* rows.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                   \
    const ::classlib::details::message_map* theClass::GetMessageMap() const {                    \
        return GetThisMessageMap();                                                             \
    }                                                                                           \
    const ::classlib::details::message_map* theClass::GetThisMessageMap() {                      \
        using ThisClass = theClass;                                                             \
        using TheBaseClass = baseClass;                                                         \
        static_assert(std::is_base_of_v<TheBaseClass, ThisClass>);                              \
        static const ::classlib::details::message_entry entries[] = {

// Closes the array with the zero row and builds the map once; the chain goes on at the baseClass
// given to BEGIN_MESSAGE_MAP, so naming an indirect base skips the maps in between.
#define END_MESSAGE_MAP()                                                                       \
            {0, 0, 0, 0, nullptr, nullptr}};                                                    \
        static const ::classlib::details::message_map map = {&TheBaseClass::GetThisMessageMap,   \
                                                             entries};                          \
        return &map;                                                                            \
    }

// Each row ends in a comma, so ON_* macros are written one after another without separators; the
// ids are cast so constants of other types fit UINT.
#define CLASSLIB_ENTRY(message, code, first, last, thunk) \
    {message, code, static_cast<UINT>(first), static_cast<UINT>(last), nullptr, thunk},

// Commands and control notifications.
#define ON_COMMAND(id, memberFxn) \
    CLASSLIB_ENTRY(WM_COMMAND, ::classlib::details::command_code, id, id, &::classlib::details::call_void<memberFxn>)
// FIRST and LAST are inclusive; the handler gets the id that came.
#define ON_COMMAND_RANGE(first, last, memberFxn) \
    CLASSLIB_ENTRY(WM_COMMAND, ::classlib::details::command_code, first, last, &::classlib::details::call_command_id<memberFxn>)
// CODE is the control's notification code; menu and accelerator rows carry command_code instead.
#define ON_CONTROL(code, id, memberFxn) \
    CLASSLIB_ENTRY(WM_COMMAND, code, id, id, &::classlib::details::call_void<memberFxn>)
// The common control notifications as ON_CONTROL rows whose handlers take no arguments.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
// The cast stores notification codes written as negative int expressions as their UINT value.
#define ON_NOTIFY(code, id, memberFxn) \
    CLASSLIB_ENTRY(WM_NOTIFY, static_cast<UINT>(code), id, id, &::classlib::details::call_notify<memberFxn>)

// Notifications handled by the control itself.
#define ON_CONTROL_REFLECT(code, memberFxn) \
    CLASSLIB_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0xFFFF, &::classlib::details::call_void<memberFxn>)
// The 0 to 0xFFFF range matches whatever id the control has.
#define ON_NOTIFY_REFLECT(code, memberFxn) \
    CLASSLIB_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0xFFFF, &::classlib::details::call_notify<memberFxn>)

// Any message, LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
    CLASSLIB_ENTRY(message, 0, 0, 0, &::classlib::details::call_message<memberFxn>)
// Stores the variable's address, not its value: the variable must outlive the map and hold the
// registered id before messages arrive.
#define ON_REGISTERED_MESSAGE(messageVariable, memberFxn)                                 \
    {::classlib::details::registered_message, 0, 0, 0, &(messageVariable),                \
     &::classlib::details::call_message<memberFxn>},

// Window messages, handled by the member of the usual name.
#define ON_WM_CREATE() CLASSLIB_ENTRY(WM_CREATE, 0, 0, 0, &::classlib::details::call_create<&ThisClass::OnCreate>)
// Like ON_WM_CREATE, these name ThisClass's member, so they work only between BEGIN_MESSAGE_MAP
// and END_MESSAGE_MAP.
#define ON_WM_DESTROY() CLASSLIB_ENTRY(WM_DESTROY, 0, 0, 0, &::classlib::details::call_void<&ThisClass::OnDestroy>)
#define ON_WM_NCDESTROY() CLASSLIB_ENTRY(WM_NCDESTROY, 0, 0, 0, &::classlib::details::call_void<&ThisClass::OnNcDestroy>)
#define ON_WM_CLOSE() CLASSLIB_ENTRY(WM_CLOSE, 0, 0, 0, &::classlib::details::call_void<&ThisClass::OnClose>)
#define ON_WM_PAINT() CLASSLIB_ENTRY(WM_PAINT, 0, 0, 0, &::classlib::details::call_void<&ThisClass::OnPaint>)
#define ON_WM_TIMER() CLASSLIB_ENTRY(WM_TIMER, 0, 0, 0, &::classlib::details::call_timer<&ThisClass::OnTimer>)
#define ON_WM_SIZE() CLASSLIB_ENTRY(WM_SIZE, 0, 0, 0, &::classlib::details::call_size<&ThisClass::OnSize>)
#define ON_WM_SHOWWINDOW() CLASSLIB_ENTRY(WM_SHOWWINDOW, 0, 0, 0, &::classlib::details::call_show<&ThisClass::OnShowWindow>)
#define ON_WM_SYSCOMMAND() CLASSLIB_ENTRY(WM_SYSCOMMAND, 0, 0, 0, &::classlib::details::call_sys_command<&ThisClass::OnSysCommand>)
#define ON_WM_GETMINMAXINFO() CLASSLIB_ENTRY(WM_GETMINMAXINFO, 0, 0, 0, &::classlib::details::call_min_max<&ThisClass::OnGetMinMaxInfo>)
// The handler gets the popup menu as a temporary wrapper, its index and whether it is the window
// menu.
#define ON_WM_INITMENUPOPUP() CLASSLIB_ENTRY(WM_INITMENUPOPUP, 0, 0, 0, &::classlib::details::call_init_menu_popup<&ThisClass::OnInitMenuPopup>)
// Both focus messages share one handler form.
#define ON_WM_SETFOCUS() CLASSLIB_ENTRY(WM_SETFOCUS, 0, 0, 0, &::classlib::details::call_focus<&ThisClass::OnSetFocus>)
#define ON_WM_KILLFOCUS() CLASSLIB_ENTRY(WM_KILLFOCUS, 0, 0, 0, &::classlib::details::call_focus<&ThisClass::OnKillFocus>)
// The window that takes the mouse capture comes as the handler's argument.
#define ON_WM_CAPTURECHANGED() CLASSLIB_ENTRY(WM_CAPTURECHANGED, 0, 0, 0, &::classlib::details::call_capture_changed<&ThisClass::OnCaptureChanged>)
#define ON_WM_KEYDOWN() CLASSLIB_ENTRY(WM_KEYDOWN, 0, 0, 0, &::classlib::details::call_key<&ThisClass::OnKeyDown>)
// OnChar gets the character code as its first argument, where OnKeyDown gets the virtual key.
#define ON_WM_CHAR() CLASSLIB_ENTRY(WM_CHAR, 0, 0, 0, &::classlib::details::call_key<&ThisClass::OnChar>)
// Mouse handlers get the key flags and the client-area point.
#define ON_WM_LBUTTONDOWN() CLASSLIB_ENTRY(WM_LBUTTONDOWN, 0, 0, 0, &::classlib::details::call_mouse<&ThisClass::OnLButtonDown>)
#define ON_WM_LBUTTONUP() CLASSLIB_ENTRY(WM_LBUTTONUP, 0, 0, 0, &::classlib::details::call_mouse<&ThisClass::OnLButtonUp>)
#define ON_WM_LBUTTONDBLCLK() CLASSLIB_ENTRY(WM_LBUTTONDBLCLK, 0, 0, 0, &::classlib::details::call_mouse<&ThisClass::OnLButtonDblClk>)
#define ON_WM_STYLECHANGED() CLASSLIB_ENTRY(WM_STYLECHANGED, 0, 0, 0, &::classlib::details::call_style_changed<&ThisClass::OnStyleChanged>)
#define ON_WM_MOUSEMOVE() CLASSLIB_ENTRY(WM_MOUSEMOVE, 0, 0, 0, &::classlib::details::call_mouse<&ThisClass::OnMouseMove>)
// The handler's BOOL decides whether creation goes on.
#define ON_WM_NCCREATE() CLASSLIB_ENTRY(WM_NCCREATE, 0, 0, 0, &::classlib::details::call_nc_create<&ThisClass::OnNcCreate>)
#define ON_WM_ENABLE() CLASSLIB_ENTRY(WM_ENABLE, 0, 0, 0, &::classlib::details::call_enable<&ThisClass::OnEnable>)
// BOOL OnQueryEndSession(): whether the session may end; void OnEndSession(BOOL ending).
#define ON_WM_QUERYENDSESSION() CLASSLIB_ENTRY(WM_QUERYENDSESSION, 0, 0, 0, &::classlib::details::call_uint<&ThisClass::OnQueryEndSession>)
#define ON_WM_ENDSESSION() CLASSLIB_ENTRY(WM_ENDSESSION, 0, 0, 0, &::classlib::details::call_enable<&ThisClass::OnEndSession>)
// MeasureItem handlers return nothing; the thunk always answers TRUE.
#define ON_WM_MEASUREITEM() CLASSLIB_ENTRY(WM_MEASUREITEM, 0, 0, 0, &::classlib::details::call_measure_item<&ThisClass::OnMeasureItem>)
// Every WM_CTLCOLOR* message comes to this one entry, with its kind (CTLCOLOR_EDIT, ...).
#define ON_WM_CTLCOLOR() CLASSLIB_ENTRY(::classlib::details::ctl_color_entry, 0, 0, 0, &::classlib::details::call_ctl_color<&ThisClass::OnCtlColor>)
// Wheel handlers return BOOL, which becomes the result.
#define ON_WM_MOUSEWHEEL() CLASSLIB_ENTRY(WM_MOUSEWHEEL, 0, 0, 0, &::classlib::details::call_mouse_wheel<&ThisClass::OnMouseWheel>)
// Scroll handlers get the code, the position and the scroll bar's window.
#define ON_WM_VSCROLL() CLASSLIB_ENTRY(WM_VSCROLL, 0, 0, 0, &::classlib::details::call_scroll<&ThisClass::OnVScroll>)
#define ON_WM_HSCROLL() CLASSLIB_ENTRY(WM_HSCROLL, 0, 0, 0, &::classlib::details::call_scroll<&ThisClass::OnHScroll>)
#define ON_WM_CANCELMODE() CLASSLIB_ENTRY(WM_CANCELMODE, 0, 0, 0, &::classlib::details::call_void<&ThisClass::OnCancelMode>)
#define ON_WM_SETTINGCHANGE() CLASSLIB_ENTRY(WM_SETTINGCHANGE, 0, 0, 0, &::classlib::details::call_setting_change<&ThisClass::OnSettingChange>)
#define ON_WM_SYSCOLORCHANGE() CLASSLIB_ENTRY(WM_SYSCOLORCHANGE, 0, 0, 0, &::classlib::details::call_void<&ThisClass::OnSysColorChange>)
#define ON_WM_GETDLGCODE() CLASSLIB_ENTRY(WM_GETDLGCODE, 0, 0, 0, &::classlib::details::call_uint<&ThisClass::OnGetDlgCode>)
// The handler gets the DC to erase as a temporary wrapper.
#define ON_WM_ERASEBKGND() CLASSLIB_ENTRY(WM_ERASEBKGND, 0, 0, 0, &::classlib::details::call_erase<&ThisClass::OnEraseBkgnd>)
#define ON_WM_RBUTTONDOWN() CLASSLIB_ENTRY(WM_RBUTTONDOWN, 0, 0, 0, &::classlib::details::call_mouse<&ThisClass::OnRButtonDown>)
// A message the parent reflected to this control (WM_MEASUREITEM, WM_CTLCOLOR*, ...):
// LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE_REFLECT(message, memberFxn) ON_MESSAGE(WM_REFLECT_BASE + (message), memberFxn)
