/*
 * Implements COleVariant's constructors, assignments, comparison and conversion on top of the OLE
 * Automation VARIANT calls. Each constructor starts with VariantInit, so a later VariantCopy or
 * VariantClear always finds a valid VARIANT. Copying and text allocation go through two helpers
 * that turn failures into C++ exceptions: std::bad_alloc when memory runs out, otherwise
 * std::system_error carrying the HRESULT. Equality compares the kinds the grid formats directly
 * and leaves all other kinds to VarCmp.
 */
#include "classlib/propgrid/variant.h"

#include <cwchar>
#include <new>
#include <system_error>

namespace {

// VariantCopy frees what TO already holds before copying, so TO must be an initialised VARIANT.
void copy_variant(VARIANT* to, const VARIANT& from) {
    HRESULT hr = ::VariantCopy(to, const_cast<VARIANT*>(&from));
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(hr)) throw std::system_error(hr, std::system_category(), "VariantCopy");
}

// A null TEXT gives an empty BSTR, not a null one.
BSTR copy_text(LPCWSTR text) {
    BSTR copy = ::SysAllocString(text ? text : L"");
    if (copy == nullptr) throw std::bad_alloc();
    return copy;
}

}  // namespace

COleVariant::COleVariant(long value, VARTYPE type) noexcept {
    ::VariantInit(this);
    // With VT_BOOL, any nonzero VALUE becomes VARIANT_TRUE, so 1 and -1 both give true. Every
    // other TYPE gives a VT_I4.
    if (type == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        vt = VT_I4;
        lVal = value;
    }
}

COleVariant::COleVariant(double value) noexcept {
    ::VariantInit(this);
    vt = VT_R8;
    dblVal = value;
}

COleVariant::COleVariant(LPCWSTR text) {
    ::VariantInit(this);
    bstrVal = copy_text(text);
    vt = VT_BSTR;
}

COleVariant::COleVariant(const VARIANT& other) {
    ::VariantInit(this);
    copy_variant(this, other);
}

COleVariant& COleVariant::operator=(const VARIANT& other) {
    // Self-assignment is skipped because VariantCopy clears the destination, which here is also
    // the source.
    if (&other != this) copy_variant(this, other);
    return *this;
}

COleVariant& COleVariant::operator=(long value) {
    ::VariantClear(this);
    vt = VT_I4;
    lVal = value;
    return *this;
}

COleVariant& COleVariant::operator=(LPCWSTR text) {
    // The copy is made before the old value is cleared, so a failed allocation leaves the variant
    // unchanged.
    BSTR copy = copy_text(text);
    ::VariantClear(this);
    vt = VT_BSTR;
    bstrVal = copy;
    return *this;
}

bool COleVariant::operator==(const VARIANT& other) const noexcept {
    if (vt != other.vt) return false;
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_I4: return lVal == other.lVal;
    case VT_BOOL: return boolVal == other.boolVal;
    case VT_R8: return dblVal == other.dblVal;
    case VT_BSTR: {
        // A null BSTR counts as empty, so a null text and an empty text compare equal. Lengths are
        // compared first, and wmemcmp also compares any embedded nulls.
        UINT a = bstrVal ? ::SysStringLen(bstrVal) : 0, b = other.bstrVal ? ::SysStringLen(other.bstrVal) : 0;
        return a == b && (a == 0 || std::wmemcmp(bstrVal, other.bstrVal, a) == 0);
    }
    default: return ::VarCmp(const_cast<VARIANT*>(static_cast<const VARIANT*>(this)), const_cast<VARIANT*>(&other),
                             LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ);
    }
}

void COleVariant::ChangeType(VARTYPE type) {
    // VariantChangeType converts in place, with source and destination the same VARIANT.
    if (vt == type) return;
    HRESULT hr = ::VariantChangeType(this, this, 0, type);
    if (FAILED(hr)) throw std::system_error(hr, std::system_category(), "VariantChangeType");
}
