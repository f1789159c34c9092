#pragma once

// Where each decoded pixel goes so that the picture comes out upright, and the turns that put
// it there: mirrored rows, and for the orientations that swap the sides, blocks of stored rows
// transposed into the upright bitmap (with SSE2 where the compiler has it). Plain C++, no
// libjpeg; which orientation a file has is ExifOrientation.h's.

#include "ExifOrientation.h"

#include <cstddef>

// Where stored pixel (x, y) of a W x H picture goes: transposed, it goes to (y, x) of the
// H x W upright picture, else to (x, y); then MirrorX and MirrorY flip the upright column and
// row.
struct TJpegPlacement {
    bool Transposed = false;
    bool MirrorX = false;
    bool MirrorY = false;
};

// A value outside the eight places as Upright.
TJpegPlacement PlacementOf(TOrientation orientation) noexcept;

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
