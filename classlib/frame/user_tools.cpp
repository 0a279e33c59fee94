/*
 * Registers the first manager constructed as afxUserToolsManager; a destroyed manager clears that
 * pointer only when it is the registered one.
 */
#include "classlib/frame/user_tools.h"

CUserToolsManager* afxUserToolsManager = nullptr;

CUserToolsManager::CUserToolsManager(UINT firstCmd, UINT lastCmd) noexcept
    : m_uiCmdFirst(firstCmd), m_uiCmdLast(lastCmd) {
    if (afxUserToolsManager == nullptr) afxUserToolsManager = this;
}

CUserToolsManager::~CUserToolsManager() {
    if (afxUserToolsManager == this) afxUserToolsManager = nullptr;
}
