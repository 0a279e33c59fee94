#pragma once
// The visual manager, which decides the property grid's group colours (from the global
// data's system colours unless a derived manager says otherwise).
#include <windows.h>

class CMFCPropertyGridCtrl;

class CMFCVisualManager {
public:
    virtual ~CMFCVisualManager() = default;
    // The instance in force, made on first use.
    static CMFCVisualManager* GetInstance();

    // The background of the grid's group rows (and of its left gutter in the flat look).
    virtual COLORREF GetPropertyGridGroupColor(CMFCPropertyGridCtrl* grid);
    virtual COLORREF GetPropertyGridGroupTextColor(CMFCPropertyGridCtrl* grid);
};
