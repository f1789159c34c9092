#pragma once

#include "JpegCodec.h"
#include "toolkit/draw/Pyramid.h"
#include "toolkit/draw/View.h"

#include <QImage>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

// The first view of a photo from libjpeg's own reduced decode, and the whole decode on a
// worker thread meanwhile.

// The smallest of libjpeg's reduced decodes (1/2, 1/4, 1/8 of each side) whose picture still
// has a pixel for every area pixel of a view at `zoom`: the largest 2, 4 or 8 with
// 1 / denominator >= zoom. 1 where none has (a zoom above 1/2).
int ReducedScaleFor(double zoom) noexcept;

// The view of the picture reduced `denominator` times that shows what `view` shows of the whole
// picture: the same area pixels, the same picture points.
TView ReducedView(const TView& view, int denominator) noexcept;

// Decodes an in-memory JPEG file into `bitmap`, a bitmap of NewBitmap's for the picture at
// 1/scaleDenom in the format its pixels take (Indexed8 for greys, RGB32 else), each band of
// rows made ready for writing just before it is written; on the calling thread and, where
// `twoThreads` says, one more (DecodeJpegOnTwoThreads). A grey picture gets its colour table.
// The result code; kJpegErrTooLarge where the colour table could not be had.
int DecodeIntoBitmap(const unsigned char* data, std::size_t size, QImage& bitmap, int scaleDenom,
                     const TJpegLimits& limits, bool twoThreads) noexcept;

// A whole decode of an in-memory JPEG file into a bitmap of its own, on a thread of its own.
// The worker owns only the job's bitmap while it runs; the file's bytes are only read, and must
// stay unchanged until the job is gone. The result is handed over under the job's lock. Going,
// the job stops a decode still running (libjpeg stops at its next look at its progress) and
// waits for the worker to end.
class TDecodeJob {
public:
    // `workingBytes` is libjpeg's (TJpegInfo::WorkingBytes), `held` what the picture holds
    // meanwhile (the reduced bitmap): the worker asks for the picture memory limit as it
    // starts, and decodes only when the bitmap, libjpeg's memory and what is held fit in it.
    // `scaleDenom` asks for libjpeg's reduced decode (width and height are then the reduced
    // picture's).
    TDecodeJob(const unsigned char* data, std::size_t size, int width, int height,
               QImage::Format format, std::uint64_t workingBytes, std::uint64_t held, int maxScans,
               bool ahead = false, int level = 0, int scaleDenom = 1);
    ~TDecodeJob();
    TDecodeJob(const TDecodeJob&) = delete;
    TDecodeJob& operator=(const TDecodeJob&) = delete;

    // Whether the decode has ended; if so, its result code (0, a libjpeg code or one of
    // JpegCodec.h's; kJpegErrTooLarge where the bitmap could not be had), its bitmap and the
    // level made after it (a pyramid with none where none was asked for, or it could not be
    // made), handed over once.
    bool Take(int& code, QImage& bitmap, TPyramid& levels);
    // Waits until the decode has ended.
    void Wait();

private:
    void Run() noexcept;

    const unsigned char* Data;
    std::size_t Size;
    int Width;
    int Height;
    QImage::Format Format;
    std::uint64_t WorkingBytes;
    std::uint64_t Held;
    int MaxScans;
    bool Ahead;      // decoded before it is asked for: at the lowest priority
    int LevelWanted; // the zoomed-out level its first view will want, made here too; 0: none
    int ScaleDenom;
    std::atomic<bool> Stop{false};
    std::mutex Lock;
    bool Finished = false;
    int Code = 0;
    QImage Bitmap;
    TPyramid Levels;
    std::thread Worker; // last: it starts once everything above is set
};
