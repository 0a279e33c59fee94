#pragma once
// CTvxToolBar: the publisher's toolbar. The class library's toolbar with its own tooltip
// hit test (a button's tip wins over its control's, a command string is taken whole, a menu
// button without a command shows its tooltip command's tip), a second try at loading
// images and toolbar resources from the program itself when the resource module lacks
// them, no command posted for the notifications an edit-box button causes while the
// program sets its text, and a tooltip whose right-to-left layout follows the toolbar's.
// Its stored form is the class library's.
#include <windows.h>

#include "base/handles.h"
#include "classlib/app.h"
#include "classlib/toolbar/toolbar.h"

namespace tvx::details {

// LOAD, and when it fails, LOAD once more with the program's instance handle as the resource
// module; the resource module is the same afterwards, also when LOAD throws.
template <typename Load>
BOOL load_with_instance_fallback(Load load) {
    if (load()) return TRUE;
    const tvx::scope_exit restore([kept = AfxGetResourceHandle()] { AfxSetResourceHandle(kept); });
    AfxSetResourceHandle(AfxGetInstanceHandle());
    return load();
}

}  // namespace tvx::details

class CTvxToolBar : public CMFCToolBar {
    DECLARE_SERIAL(CTvxToolBar)
public:
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* info) const override;
    // The base's loading; when that fails, once more with the program's instance handle as
    // the resource module (the resource module is the same afterwards, whatever happens).
    BOOL LoadBitmapEx(CMFCToolBarInfo& params, BOOL locked = FALSE) override;
    BOOL LoadToolBarEx(UINT resId, CMFCToolBarInfo& params, BOOL locked = FALSE) override;
    BOOL NotifyControlCommand(CMFCToolBarButton* button, BOOL accelerator, int notifyCode, WPARAM wParam,
                              LPARAM lParam) override;

protected:
    int OnCreate(LPCREATESTRUCTW cs);
    void OnStyleChanged(int type, LPSTYLESTRUCT style);

    DECLARE_MESSAGE_MAP()
};
