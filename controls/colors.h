#pragma once
// Colour arithmetic of the property grid: RGB and HLS on the 0-240 scale (hue, luminance,
// saturation each 0-240; an undefined hue is 160), and the blend of a row colour over a
// toned-down base colour. All divisions truncate, so results are exact and repeatable.
#include <windows.h>

namespace tvx::details {

// The packed HLS value of COLOR: hue in bits 0-7, luminance in bits 8-15, saturation in
// bits 16-23. The colour's high byte is ignored.
DWORD rgb_to_hls(COLORREF color) noexcept;
// The colour of HUE, LUMINANCE and SATURATION, each 0-240.
COLORREF hls_to_rgb(int hue, int luminance, int saturation) noexcept;

constexpr int hls_hue(DWORD hls) noexcept { return static_cast<int>(hls & 0xFF); }
constexpr int hls_luminance(DWORD hls) noexcept { return static_cast<int>((hls >> 8) & 0xFF); }
constexpr int hls_saturation(DWORD hls) noexcept { return static_cast<int>((hls >> 16) & 0xFF); }

// COLOR laid over BASE at (COLOR's high byte | 0x60) / 255, which is 96/255 for an ordinary
// colour; the base is first squeezed into 64-255 under a dark or medium colour and into
// 32-223 under a light one (luminance 200 and above), so the colour stays visible on it.
COLORREF blend_colors(COLORREF base, COLORREF color) noexcept;

// The perceived brightness of COLOR on the 0-255 scale (weights 0.3, 0.59, 0.11).
constexpr int color_brightness(COLORREF color) noexcept {
    return static_cast<int>((GetRValue(color) * 4915u + GetGValue(color) * 9667u + GetBValue(color) * 1802u + 8192u) >> 14);
}

}  // namespace tvx::details
