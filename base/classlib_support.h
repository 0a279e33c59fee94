#pragma once
// The binding of the base library to the class library: the start-up that runs the base
// library's initialisation and fills the user-interface hook table with answers of the
// class library's application object and windows, the title rule for message-box
// captions, and the label texts of the extension controls' toolbar buttons.
#include <string>
#include <string_view>

#include "classlib/app.h"
#include "classlib/cstring.h"

namespace mfc {

// The publisher's application base class for programs built on the class library; the
// title rule recognises it.
class basic_app : public CWinApp {
public:
    explicit basic_app(LPCWSTR appName = nullptr) : CWinApp(appName) {}
};

}  // namespace mfc

namespace tvx::details {

// Runs the base library's start-ups and fills the hook table, each once per process;
// always true. Safe to call any number of times.
bool initialize_mfc_lib();

// The caption of message boxes: the application object's name when it has one (also an
// empty one); for a basic_app without one, the program's full product name, else its
// display name, else the application id; otherwise the full product name, else the
// executable's file name without extension.
std::wstring application_title();

// The label text of a toolbar button: string 32229 as a format (its first argument TEXT,
// its second VALUE); empty when the program has no such string. A format that cannot be
// applied gives TEXT unchanged, so a label never fails to draw.
CString format_tool_text(const CString& text, const CString& value);
// The same with the format given.
CString format_tool_text(std::wstring_view format, const CString& text, const CString& value);

inline constexpr unsigned tool_text_format_id = 32229;
// The icon the icon hook loads for a program with a main window.
inline constexpr unsigned application_icon_id = 128;

}  // namespace tvx::details
