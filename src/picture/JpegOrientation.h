#pragma once

// The camera's orientation of a JPEG file (the Orientation tag of its Exif segment), and where
// each decoded pixel goes so that the picture comes out upright. Plain C++, no libjpeg.
//
// The eight orientations, as Exif numbers them, by what turns the stored picture upright:
//   1 nothing        2 mirror left to right         3 turn 180 degrees   4 mirror top to bottom
//   5 transpose      6 turn 90 degrees clockwise    7 transverse         8 turn 90 anticlockwise
// 5 to 8 swap the sides: the upright picture is as wide as the stored one is high.

#include <cstddef>

// The orientation of an in-memory JPEG file, 1 to 8. Only the bytes before the first scan are
// looked at, and only the first Exif segment (an APP1 segment starting "Exif\0\0"); a file
// without one, a tag that cannot be read or a value out of range all give 1. Reads nothing
// outside [data, data + size) whatever the bytes say, and follows no offset but the first
// directory's: no loop can form.
int ReadJpegOrientation(const unsigned char* data, std::size_t size) noexcept;

// Where stored pixel (x, y) of a W x H picture goes: transposed, it goes to (y, x) of the
// H x W upright picture, else to (x, y); then MirrorX and MirrorY flip the upright column and
// row.
struct TJpegPlacement {
    bool Transposed = false;
    bool MirrorX = false;
    bool MirrorY = false;
};

// Any value outside 1 to 8 places as 1.
TJpegPlacement PlacementOf(int orientation) noexcept;

// Whether the orientation swaps the sides.
bool SwapsSides(int orientation) noexcept;

// Reverses the order of the pixels of one row, in place; pixelBytes is 1 or 4.
void MirrorRow(unsigned char* row, std::size_t width, int pixelBytes) noexcept;

// A block of consecutive stored rows, decoded, written to their places in a transposed upright
// bitmap: stored row firstRow + i becomes upright column firstRow + i (or its mirror), stored
// column x upright row x (or its mirror). Each upright row takes the block's pixels as one run
// of contiguous bytes, written in square tiles that stay in the cache, whole cache lines at a
// time and, for BGRA on x86, past the cache into the bitmap.
struct TStoredBlock {
    unsigned char* const* Rows; // the block's rows, storedWidth pixels each
    std::size_t Count;          // rows in the block
    std::size_t FirstRow;       // stored row of Rows[0]
    std::size_t StoredWidth;
    std::size_t StoredHeight;
};
void PlaceTransposedBlock(const TStoredBlock& block, int pixelBytes, TJpegPlacement placement,
                          unsigned char* upright, std::ptrdiff_t stride) noexcept;

// How many stored rows the first block should have so that every later block of a multiple of
// 16 rows starts its upright rows' runs on a cache line, and each run's lines are written
// whole: 0 when the upright rows do not all lie alike to the cache lines (a stride that is
// not a multiple of 64 bytes) or the pixels are not BGRA.
std::size_t LeadRowsForWholeLines(const unsigned char* upright, std::ptrdiff_t stride,
                                  std::size_t storedHeight, int pixelBytes,
                                  TJpegPlacement placement) noexcept;
