// The grid's colour arithmetic, checked against the system's own HLS conversion as an
// independent oracle over a lattice of colours, plus fixed points and blend cases.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>

#include "controls/colors.h"

namespace {

using namespace tvx::details;

TEST(Colors, RgbToHlsAgreesWithTheSystemOverALattice) {
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 15)
            for (int b = 0; b <= 255; b += 15) {
                WORD h = 0, l = 0, s = 0;
                ::ColorRGBToHLS(RGB(r, g, b), &h, &l, &s);
                DWORD ours = rgb_to_hls(RGB(r, g, b));
                ASSERT_EQ(hls_hue(ours), h) << r << "," << g << "," << b;
                ASSERT_EQ(hls_luminance(ours), l) << r << "," << g << "," << b;
                ASSERT_EQ(hls_saturation(ours), s) << r << "," << g << "," << b;
            }
}

TEST(Colors, HlsToRgbAgreesWithTheSystemOverALattice) {
    for (int h = 0; h <= 240; h += 8)
        for (int l = 0; l <= 240; l += 8)
            for (int s = 0; s <= 240; s += 8)
                ASSERT_EQ(hls_to_rgb(h, l, s), ::ColorHLSToRGB(static_cast<WORD>(h), static_cast<WORD>(l), static_cast<WORD>(s)))
                    << h << "," << l << "," << s;
}

TEST(Colors, FixedPoints) {
    struct {
        COLORREF rgb;
        int h, l, s;
    } cases[] = {
        {RGB(255, 255, 255), 160, 240, 0},
        {RGB(0, 0, 0), 160, 0, 0},
        {RGB(255, 0, 0), 0, 120, 240},
        {RGB(0, 255, 0), 80, 120, 240},
        {RGB(0, 0, 255), 160, 120, 240},
        {RGB(240, 240, 240), 160, 226, 0},
    };
    for (const auto& c : cases) {
        DWORD hls = rgb_to_hls(c.rgb);
        EXPECT_EQ(hls_hue(hls), c.h) << std::hex << c.rgb;
        EXPECT_EQ(hls_luminance(hls), c.l) << std::hex << c.rgb;
        EXPECT_EQ(hls_saturation(hls), c.s) << std::hex << c.rgb;
        EXPECT_EQ(hls_to_rgb(c.h, c.l, c.s), c.rgb) << std::hex << c.rgb;
    }
    // The high byte of a colour plays no part in its HLS value.
    EXPECT_EQ(rgb_to_hls(0x800000FF), rgb_to_hls(RGB(255, 0, 0)));
}

TEST(Colors, BlendLaysTheColourOverATonedDownBase) {
    struct {
        COLORREF base, color, expected;
    } cases[] = {
        // Dark colour: the base is squeezed into 64-255, then 96/255 of the colour.
        {RGB(255, 255, 255), RGB(0, 0, 0), RGB(159, 159, 159)},
        {RGB(0, 0, 0), RGB(0, 0, 0), RGB(39, 39, 39)},
        // Light colour (luminance 200 and above): the base goes into 32-223.
        {RGB(255, 255, 255), RGB(255, 255, 255), RGB(235, 235, 235)},
        {RGB(0, 0, 0), RGB(255, 255, 255), RGB(115, 115, 115)},
        // Per channel.
        {RGB(255, 255, 255), RGB(255, 0, 0), RGB(255, 159, 159)},
        // A high byte raises the weight of the colour: 0xA0 | 0x60 = 0xE0.
        {RGB(255, 255, 255), 0xA0000000, RGB(31, 31, 31)},
    };
    for (const auto& c : cases) EXPECT_EQ(blend_colors(c.base, c.color), c.expected) << std::hex << c.base << " " << c.color;
}

TEST(Colors, BrightnessWeighsTheChannels) {
    EXPECT_EQ(color_brightness(RGB(255, 255, 255)), 255);
    EXPECT_EQ(color_brightness(RGB(0, 0, 0)), 0);
    EXPECT_EQ(color_brightness(RGB(255, 0, 0)), (255 * 4915 + 8192) >> 14);
    EXPECT_EQ(color_brightness(RGB(0, 255, 0)), (255 * 9667 + 8192) >> 14);
}

}  // namespace
