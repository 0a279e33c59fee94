#pragma once
// The about box of the wizard's system menu: the setup's name and copyright from its own
// version resource, and the publisher's contact lines of its template.
#include "classlib/classlib.h"
#include "resources/resource.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr) : CDialog(IDD_ABOUTBOX, parent) {}

protected:
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
};
