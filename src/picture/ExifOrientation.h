#pragma once

// The camera's orientation of a JPEG file: the Orientation tag of its Exif segment. Plain C++,
// no libjpeg. What the orientation does to the decoded rows is OrientedRows.h's.

#include <cstddef>

// The eight orientations, valued as Exif numbers them, named by what turns the stored picture
// upright. The last four swap the sides: the upright picture is as wide as the stored one is
// high.
enum class TOrientation : unsigned char {
    Upright = 1,           // nothing
    MirrorLeftRight = 2,   // mirror left to right
    Turn180 = 3,           // turn 180 degrees
    MirrorTopBottom = 4,   // mirror top to bottom
    Transpose = 5,         // mirror about the top-left to bottom-right diagonal
    TurnClockwise = 6,     // turn 90 degrees clockwise
    Transverse = 7,        // mirror about the top-right to bottom-left diagonal
    TurnAnticlockwise = 8, // turn 90 degrees anticlockwise
};

// The orientation of an in-memory JPEG file. Only the bytes before the first scan are looked
// at, and only the first Exif segment (an APP1 segment starting "Exif\0\0"); a file without
// one, a tag that cannot be read or a value out of range all give Upright. Reads nothing
// outside [data, data + size) whatever the bytes say, and follows no offset but the first
// directory's: no loop can form.
TOrientation ReadJpegOrientation(const unsigned char* data, std::size_t size) noexcept;

// Whether the orientation swaps the sides.
bool SwapsSides(TOrientation orientation) noexcept;
