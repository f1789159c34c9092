/*
 * Decodes a JPEG held in memory, whole or reduced, directly for a caller or as a background job. A
 * job's constructor starts the worker, which checks the memory limit, decodes into a new bitmap,
 * may build a zoomed-out level, and publishes the results under a lock. The owner polls with Take,
 * or calls Wait first; destruction raises the stop flag and joins.
 */
#include "ReducedDecode.h"

#include "PictureMemory.h"
#include "toolkit/system/Bitmap.h"
#include "toolkit/system/Memory.h"
#include "toolkit/system/ThreadPriority.h"

#include <QList>
#include <array>

int ReducedScaleFor(double zoom) noexcept {
    // Coarsest first, so the first match wins: zoom 0.2 fails 1/8 (0.125) and takes 1/4 (0.25).
    for (const int denominator : {8, 4, 2}) {
        if (zoom > 0.0 && 1.0 / denominator >= zoom) {
            return denominator;
        }
    }
    return 1;
}

// Reduced pixel (x, y) stands for the whole picture's from (x, y) * denominator on.
TView ReducedView(const TView& view, int denominator) noexcept {
    return {view.Zoom * denominator, view.Left / denominator, view.Top / denominator};
}

int DecodeIntoBitmap(const unsigned char* data, std::size_t size, QImage& bitmap, int scaleDenom,
                     const TJpegLimits& limits, bool twoThreads) noexcept {
    const bool grey = bitmap.format() == QImage::Format_Indexed8;
    std::array<std::uint32_t, 256> palette{};
    TJpegTarget target;
    target.Pixels = bitmap.bits();
    target.Stride = bitmap.bytesPerLine();
    target.Width = bitmap.width();
    target.Height = bitmap.height();
    target.Format = grey ? TJpegPixels::Indexed8 : TJpegPixels::Bgra32;
    target.Palette = palette.data();
    target.ScaleDenom = scaleDenom;
    target.PrepareRows = [](unsigned char* first, std::size_t bytes) noexcept {
        PrepareForWriting(first, bytes);
    };
    int code = twoThreads ? DecodeJpegOnTwoThreads(data, size, target, limits)
                          : DecodeJpeg(data, size, target, limits);
    if (code == 0 && grey) {
        try {
            // The palette is local to this call, so the bitmap needs its own copy. An exception
            // leaving this noexcept function would end the program.
            bitmap.setColorTable(QList<QRgb>(palette.begin(), palette.end()));
        } catch (...) {
            code = kJpegErrTooLarge;
        }
    }
    return code;
}

TDecodeJob::TDecodeJob(const unsigned char* data, std::size_t size, int width, int height,
                       QImage::Format format, std::uint64_t workingBytes, std::uint64_t held,
                       int maxScans, bool ahead, int level, int scaleDenom)
    : Data(data), Size(size), Width(width), Height(height), Format(format),
      WorkingBytes(workingBytes), Held(held), MaxScans(maxScans), Ahead(ahead), LevelWanted(level),
      ScaleDenom(scaleDenom), Worker([this] { Run(); }) {}

TDecodeJob::~TDecodeJob() {
    Stop.store(true, std::memory_order_relaxed);
    if (Worker.joinable()) {
        Worker.join();
    }
}

void TDecodeJob::Run() noexcept {
    if (Ahead) {
        LowerThisThreadsPriority();
    }
    // Asked again: what was there when the photo was opened may have gone since.
    const std::uint64_t limit = PictureMemoryLimit();
    const std::uint64_t bitmapBytes = BitmapBytes(Width, Height, Format);
    // Each subtraction is reached only once the comparison before it has held, so the unsigned
    // values cannot wrap: limit 1000, bitmap 600 and working 300 leave room for 100 held.
    const bool fits = bitmapBytes <= limit && WorkingBytes <= limit - bitmapBytes &&
                      Held <= limit - bitmapBytes - WorkingBytes;
    QImage bitmap = fits ? NewBitmap(Width, Height, Format) : QImage();
    int code = kJpegErrTooLarge;
    if (!bitmap.isNull()) {
        TJpegLimits limits;
        limits.MaxMemory = limit - bitmapBytes - Held;
        limits.MaxScans = MaxScans;
        limits.Stop = &Stop;
        // A photo decoded ahead takes one low core at a time; the shown one both.
        code = DecodeIntoBitmap(Data, Size, bitmap, ScaleDenom, limits, !Ahead);
    }
    TPyramid levels;
    if (code == 0 && LevelWanted > 0 && Format != QImage::Format_Indexed8 &&
        !Stop.load(std::memory_order_relaxed)) {
        // Made as the first draw would make it, from the picture, within the same third.
        TPlane plane;
        plane.Bits = bitmap.constBits();
        plane.Stride = bitmap.bytesPerLine();
        plane.Width = bitmap.width();
        plane.Height = bitmap.height();
        TPlane made;
        levels.AllowWhatIsSpare(&PictureMemoryLimit);
        // Moving a QImage keeps its cacheKey, so a later request with the moved bitmap's key and
        // size can find this level again.
        levels.Level(plane, bitmap.cacheKey(), std::uint64_t(bitmap.sizeInBytes()), LevelWanted,
                     made);
    }
    // Locked only for the handover, so Take never waits for a decode.
    const std::lock_guard<std::mutex> hold(Lock);
    Code = code;
    Bitmap = std::move(bitmap);
    Levels = std::move(levels);
    Finished = true;
}

bool TDecodeJob::Take(int& code, QImage& bitmap, TPyramid& levels) {
    const std::lock_guard<std::mutex> hold(Lock);
    if (!Finished) {
        return false;
    }
    code = Code;
    bitmap = std::move(Bitmap);
    // A moved-from QImage need not be null; this makes a second Take hand over a null bitmap, with
    // the same code.
    Bitmap = QImage();
    levels = std::move(Levels);
    return true;
}

// Once this returns, Take succeeds; the thread is no longer joinable, which the destructor checks
// for.
void TDecodeJob::Wait() {
    if (Worker.joinable()) {
        Worker.join();
    }
}
