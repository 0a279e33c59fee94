/*
 * Geometry value types that derive from POINT, SIZE and RECT and add no fields. A CRect therefore
 * converts straight to LPRECT or LPCRECT for the API. Most rectangle operations delegate to the
 * system's rectangle functions, so empty, inverted and equality cases follow their rules.
 */
#pragma once
// Geometry values of the class library: thin value types over the system's POINT, SIZE
// and RECT, so they pass straight to the API that takes the plain structure.
#include <windows.h>
#include <commctrl.h>

class CSize : public SIZE {
public:
    CSize() noexcept : SIZE{0, 0} {}
    CSize(int x, int y) noexcept : SIZE{x, y} {}
    CSize(SIZE s) noexcept : SIZE(s) {}
    bool operator==(const SIZE& o) const noexcept { return cx == o.cx && cy == o.cy; }
};

class CPoint : public POINT {
public:
    CPoint() noexcept : POINT{0, 0} {}
    CPoint(int px, int py) noexcept : POINT{px, py} {}
    CPoint(POINT p) noexcept : POINT(p) {}
    // The packed coordinates of a mouse message.
    explicit CPoint(LPARAM packed) noexcept
        : POINT{static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))} {}
    void Offset(int dx, int dy) noexcept { x += dx, y += dy; }
    bool operator==(const POINT& o) const noexcept { return x == o.x && y == o.y; }
};

class CRect : public RECT {
public:
    CRect() noexcept : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) noexcept : RECT{l, t, r, b} {}
    CRect(const RECT& r) noexcept : RECT(r) {}
    CRect(POINT topLeft, SIZE size) noexcept
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}

    operator LPRECT() noexcept { return this; }
    operator LPCRECT() const noexcept { return this; }

    // Both are signed, so an inverted rectangle gives a negative width or height.
    int Width() const noexcept { return right - left; }
    int Height() const noexcept { return bottom - top; }
    CSize Size() const noexcept { return {Width(), Height()}; }
    CPoint TopLeft() const noexcept { return {left, top}; }
    CPoint BottomRight() const noexcept { return {right, bottom}; }
    // True when the width or height is zero or negative.
    bool IsRectEmpty() const noexcept { return ::IsRectEmpty(this) != FALSE; }
    bool PtInRect(POINT p) const noexcept { return ::PtInRect(this, p) != FALSE; }

    void SetRect(int l, int t, int r, int b) noexcept { ::SetRect(this, l, t, r, b); }
    void OffsetRect(int dx, int dy) noexcept { ::OffsetRect(this, dx, dy); }
    void InflateRect(int dx, int dy) noexcept { ::InflateRect(this, dx, dy); }
    // Inflation with negated amounts: DeflateRect(2, 3) on 0,0,10,10 gives 2,3,8,7.
    void DeflateRect(int dx, int dy) noexcept { ::InflateRect(this, -dx, -dy); }
    // Moves without resizing: 5,5,15,10 moved to (0, 0) gives 0,0,10,5.
    void MoveToXY(int x, int y) noexcept { OffsetRect(x - left, y - top); }
    bool UnionRect(LPCRECT a, LPCRECT b) noexcept { return ::UnionRect(this, a, b) != FALSE; }
    bool IntersectRect(LPCRECT a, LPCRECT b) noexcept { return ::IntersectRect(this, a, b) != FALSE; }
    // EqualRect compares all four coordinates.
    bool operator==(const RECT& o) const noexcept { return ::EqualRect(this, &o) != FALSE; }
};
