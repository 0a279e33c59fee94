#pragma once
// COleVariant: a VARIANT that owns what it holds (a BSTR is freed with it). The property
// grid keeps its values in it; the kinds it formats and parses are VT_I4, VT_BOOL, VT_BSTR
// and VT_R8 (VT_EMPTY for no value).
#include <windows.h>
#include <oleauto.h>

class COleVariant : public tagVARIANT {
public:
    COleVariant() noexcept { ::VariantInit(this); }
    COleVariant(long value, VARTYPE type = VT_I4) noexcept;
    COleVariant(int value) noexcept : COleVariant(static_cast<long>(value)) {}
    COleVariant(double value) noexcept;
    // A VT_BSTR copy of TEXT; a null text gives an empty one.
    COleVariant(LPCWSTR text);
    COleVariant(const VARIANT& other);
    COleVariant(const COleVariant& other) : COleVariant(static_cast<const VARIANT&>(other)) {}
    ~COleVariant() { ::VariantClear(this); }

    COleVariant& operator=(const VARIANT& other);
    COleVariant& operator=(const COleVariant& other) { return *this = static_cast<const VARIANT&>(other); }
    COleVariant& operator=(long value);
    COleVariant& operator=(LPCWSTR text);

    // Same kind and same value (texts compared exactly).
    bool operator==(const VARIANT& other) const noexcept;
    bool operator!=(const VARIANT& other) const noexcept { return !(*this == other); }

    void Clear() noexcept { ::VariantClear(this); }
    // Converts in place; throws std::system_error with the conversion's HRESULT.
    void ChangeType(VARTYPE type);
};

// A VT_BOOL value.
inline COleVariant make_bool_variant(bool value) noexcept {
    return COleVariant(value ? static_cast<long>(VARIANT_TRUE) : 0L, VT_BOOL);
}
