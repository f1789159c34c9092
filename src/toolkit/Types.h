#pragma once

#include <cstdint>

// A whole-pixel position: origin at the top-left, X to the right, Y downwards. Whose pixels
// depends on who holds it: a vertex is a picture pixel, the one it marks on the photo; a click
// and what a canvas draws at are paint-area pixels. TView maps the one to the other.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;

    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A 24-bit RGB colour.
struct TColor {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;

    // The colour as an opaque 32-bit pixel (0xAARRGGBB), the layout every bitmap here uses.
    constexpr std::uint32_t Pixel() const {
        return 0xFF000000u | (std::uint32_t{R} << 16) | (std::uint32_t{G} << 8) | B;
    }
    friend bool operator==(const TColor&, const TColor&) = default;
};

inline constexpr TColor clBlack{0, 0, 0};
inline constexpr TColor clWhite{255, 255, 255};
inline constexpr TColor clRed{255, 0, 0};
inline constexpr TColor clYellow{255, 255, 0};
