#pragma once
// CSettingsStore: registry values of an application under HKEY_CURRENT_USER (or, for an
// administrative store, HKEY_LOCAL_MACHINE). A store opens one key at a time; every value
// operation acts on that key and answers FALSE when there is none or the call fails. A
// value of the wrong type reads as missing.
#include <vector>

#include <windows.h>

#include "classlib/cstring.h"
#include "classlib/internal.h"
#include "classlib/object.h"

class CSettingsStore : public CObject {
public:
    CSettingsStore(BOOL admin, BOOL readOnly) noexcept;
    ~CSettingsStore() override;
    CSettingsStore(const CSettingsStore&) = delete;
    CSettingsStore& operator=(const CSettingsStore&) = delete;

    // Opens the key PATH (relative to the store's root); FALSE when it does not exist.
    virtual BOOL Open(LPCWSTR path);
    // Opens PATH, creating it (and its parents) when missing; never for a read-only store.
    virtual BOOL CreateKey(LPCWSTR path);
    virtual void Close() noexcept;
    HKEY GetKey() const noexcept { return key_.get(); }

    virtual BOOL Read(LPCWSTR name, DWORD& value);
    virtual BOOL Read(LPCWSTR name, int& value);
    virtual BOOL Read(LPCWSTR name, CString& value);
    // A REG_BINARY value, whole.
    virtual BOOL Read(LPCWSTR name, std::vector<BYTE>& value);

    virtual BOOL Write(LPCWSTR name, DWORD value);
    virtual BOOL Write(LPCWSTR name, int value) { return Write(name, static_cast<DWORD>(value)); }
    virtual BOOL Write(LPCWSTR name, LPCWSTR value);
    virtual BOOL Write(LPCWSTR name, const BYTE* data, UINT bytes);

    // FALSE also when there is no such value.
    virtual BOOL DeleteValue(LPCWSTR name);
    // Deletes the key PATH with everything under it.
    virtual BOOL DeleteKey(LPCWSTR path);

private:
    HKEY root_;
    bool read_only_;
    classlib::details::unique_hkey key_;
};
