#pragma once

#include <QImage>
#include <cstdint>

// A new bitmap whose pixels all start as zero bytes, or a null image when the memory cannot
// be had. Large bitmaps come straight from the system, already zeroed, so that nothing is
// written twice and no page is touched before its pixels are written.
QImage NewBitmap(int width, int height, QImage::Format format);

// The bytes NewBitmap takes for such a bitmap: rows padded to 32 bits, as QImage keeps them.
// 0 for an empty size; UINT64_MAX when QImage cannot hold it (a row of 2^31 bits or more, or
// more bytes than memory can be addressed with).
std::uint64_t BitmapBytes(int width, int height, QImage::Format format);
