#pragma once

#include <QImage>

// A new bitmap whose pixels all start as zero bytes, or a null image when the memory cannot
// be had. Large bitmaps come straight from the system, already zeroed, so that nothing is
// written twice; on Linux they are also aligned for huge pages, which makes the first touch
// of every page (the decoder's) much cheaper.
QImage NewBitmap(int width, int height, QImage::Format format);
