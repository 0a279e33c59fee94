/*
 * Supplies the default visual manager, a single instance created on first use and never freed,
 * which takes the group colours from the global data's system colours.
 */
#include "classlib/propgrid/visual_manager.h"

#include "classlib/global_data.h"

CMFCVisualManager* CMFCVisualManager::GetInstance() {
    static CMFCVisualManager* instance = new CMFCVisualManager;
    return instance;
}

COLORREF CMFCVisualManager::GetPropertyGridGroupColor(CMFCPropertyGridCtrl*) {
    return GetGlobalData()->clrBtnFace;
}

COLORREF CMFCVisualManager::GetPropertyGridGroupTextColor(CMFCPropertyGridCtrl*) {
    return GetGlobalData()->clrWindowText;
}
