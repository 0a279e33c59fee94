/*
 * Converts colours between RGB and a packed HLS form using integer arithmetic, and blends a row
 * colour over a base colour. Most divisions first add half the divisor, so they round to the
 * nearest value. rgb_to_hls and hls_to_rgb use the same 0-240 hue wheel, and hls_to_rgb reads that
 * wheel through hue_to_channel. blend_colors calls rgb_to_hls only to read the colour's luminance,
 * which selects how the base is toned.
 */
#include "controls/colors.h"

#include <algorithm>

namespace tvx::details {

namespace {

constexpr int hls_max = 240;
constexpr int rgb_max = 255;
constexpr int undefined_hue = hls_max * 2 / 3;

// Walks one channel around the wheel: it rises from m1 to m2 over hues 0-40, holds m2 up to 120,
// falls back to m1 by 160, and stays at m1 after that. Example: hue 20 gives m1 + ((m2-m1)*20 +
// 20)/40, about halfway between the two. A single wrap is enough because callers offset the hue by
// at most 80.
int hue_to_channel(int m1, int m2, int hue) noexcept {
    if (hue < 0) hue += hls_max;
    if (hue > hls_max) hue -= hls_max;
    if (hue < hls_max / 6) return m1 + ((m2 - m1) * hue + hls_max / 12) / (hls_max / 6);
    if (hue < hls_max / 2) return m2;
    if (hue < hls_max * 2 / 3) return m1 + ((m2 - m1) * (hls_max * 2 / 3 - hue) + hls_max / 12) / (hls_max / 6);
    return m1;
}

}  // namespace

DWORD rgb_to_hls(COLORREF color) noexcept {
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    const int sum = max + min, diff = max - min;
    // Example: white has sum 510, so l = (510*240+255)/510 = 240; black gives 255/510, which is 0.
    const int l = (sum * hls_max + rgb_max) / (2 * rgb_max);
    int h = undefined_hue, s = 0;
    if (diff != 0) {
        // When diff is non-zero, max is above 0 and min is below 255, so neither denominator can
        // be zero.
        s = l <= hls_max / 2 ? (diff * hls_max + sum / 2) / sum
                             : (diff * hls_max + (2 * rgb_max - sum) / 2) / (2 * rgb_max - sum);
        const int rd = ((max - r) * (hls_max / 6) + diff / 2) / diff;
        const int gd = ((max - g) * (hls_max / 6) + diff / 2) / diff;
        const int bd = ((max - b) * (hls_max / 6) + diff / 2) / diff;
        // Pure red (255,0,0) gives rd=0 and gd=bd=40, so h=0. Pure green gives 80+40-40=80.
        if (r == max) h = bd - gd;
        else if (g == max) h = hls_max / 3 + rd - bd;
        else h = hls_max * 2 / 3 + gd - rd;
        if (h < 0) h += hls_max;
        if (h > hls_max) h -= hls_max;
    }
    // Each part is at most 240, so it fits in its byte.
    return static_cast<DWORD>(h) | static_cast<DWORD>(l) << 8 | static_cast<DWORD>(s) << 16;
}

COLORREF hls_to_rgb(int hue, int luminance, int saturation) noexcept {
    if (saturation == 0) {
        const int v = luminance * rgb_max / hls_max;
        return RGB(v, v, v);
    }
    const int m2 = luminance <= hls_max / 2 ? (luminance * (hls_max + saturation) + hls_max / 2) / hls_max
                                            : luminance + saturation - (luminance * saturation + hls_max / 2) / hls_max;
    const int m1 = 2 * luminance - m2;
    auto scale = [](int v) { return (v * rgb_max + hls_max / 2) / hls_max; };
    // The red channel reads the wheel 80 ahead of the hue and blue reads it 80 behind, so pure red
    // (hue 0, luminance 120, saturation 240) gives m2=240 and m1=0, which scales to (255,0,0).
    return RGB(scale(hue_to_channel(m1, m2, hue + hls_max / 3)), scale(hue_to_channel(m1, m2, hue)),
               scale(hue_to_channel(m1, m2, hue - hls_max / 3)));
}

COLORREF blend_colors(COLORREF base, COLORREF color) noexcept {
    const int alpha = static_cast<int>((color >> 24) & 0xFF) | 0x60;
    const int offset = hls_luminance(rgb_to_hls(color)) < 200 ? 16320 : 8192;
    auto channel = [&](int base_channel, int channel) {
        const int toned = (base_channel * 191 + offset) / 255;
        return (channel * alpha + toned * (255 - alpha)) / 255;
    };
    return RGB(channel(GetRValue(base), GetRValue(color)), channel(GetGValue(base), GetGValue(color)),
               channel(GetBValue(base), GetBValue(color)));
}

}  // namespace tvx::details
