#pragma once
// CUserToolsManager: the commands of the user's own tools, a range of command ids. The
// application makes at most one; while it exists it is afxUserToolsManager.
#include <windows.h>

class CUserToolsManager {
public:
    CUserToolsManager(UINT firstCmd, UINT lastCmd) noexcept;
    ~CUserToolsManager();
    CUserToolsManager(const CUserToolsManager&) = delete;
    CUserToolsManager& operator=(const CUserToolsManager&) = delete;

    BOOL IsUserToolCmd(UINT cmd) const noexcept { return cmd >= m_uiCmdFirst && cmd <= m_uiCmdLast; }
    UINT GetFirstCmd() const noexcept { return m_uiCmdFirst; }
    UINT GetLastCmd() const noexcept { return m_uiCmdLast; }

private:
    UINT m_uiCmdFirst;
    UINT m_uiCmdLast;
};

// The application's user-tools manager, null when it has none.
extern CUserToolsManager* afxUserToolsManager;
