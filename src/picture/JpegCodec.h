#pragma once

// JPEG decoding core over libjpeg-turbo: plain C++, no Qt, no exceptions. Every call returns a
// result code; the picture classes above turn codes into their own errors.
//
//   struct TJpegInfo { int Width; int Height; bool Grayscale; bool MultiScan;
//                      std::uint64_t WorkingBytes; TOrientation Orientation; };
//   enum class TJpegPixels { Bgra32, Indexed8 };
//   struct TJpegTarget { unsigned char* Pixels; std::ptrdiff_t Stride; int Width; int Height;
//                        TJpegPixels Format; std::uint32_t* Palette; int ColourCount;
//                        void (*PrepareRows)(unsigned char*, std::size_t) noexcept; };
//   struct TJpegLimits { int MaxScans = 500; std::uint64_t MaxMemory = 0; };
//
//   int ReadJpegHeader(const unsigned char* data, std::size_t size, TJpegInfo& info) noexcept;
//   TJpegPixels PixelsFor(const TJpegInfo& info) noexcept;
//   std::ptrdiff_t JpegRowBytes(const TJpegInfo& info) noexcept;
//   int DecodeJpeg(const unsigned char* data, std::size_t size, TJpegTarget& target,
//                  const TJpegLimits& limits = {}) noexcept;
//   int DecodeJpegOnTwoThreads(same) noexcept;
//   bool IsJpegOutOfMemory(int code) noexcept;
//   const char* JpegErrorText(int code) noexcept;
//
// Result codes: 0 is success. A positive code below kJpegErrOwnBase is libjpeg's message code
// (J_MESSAGE_CODE from jerror.h, e.g. JERR_INPUT_EMPTY) of the fatal error that stopped it.
// Codes from kJpegErrOwnBase up are ours, listed below. Warnings (corrupt or truncated entropy
// data) are not failures: libjpeg decodes what it can and fills the rest itself.
//
// The picture is the upright one: a file whose Exif segment says the camera was turned
// (ExifOrientation.h) has its sides swapped in TJpegInfo where the turn swaps them, and decodes
// turned, each row written to its upright place as it is decoded.

#include "ExifOrientation.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// libjpeg's message codes stay far below this (about 130 in libjpeg-turbo 2.1).
constexpr int kJpegErrOwnBase = 1000;
// The file has more scans than TJpegLimits::MaxScans allows.
constexpr int kJpegErrTooManyScans = kJpegErrOwnBase + 1;
// The picture cannot be decoded in the memory allowed: the bitmap's byte count cannot be
// represented here (a row of 2^31 bytes or more, or more bytes than the address space has), or
// libjpeg's own working memory is more than TJpegLimits::MaxMemory.
constexpr int kJpegErrTooLarge = kJpegErrOwnBase + 2;
// The target cannot hold the picture: no pixels, no palette for Indexed8, a size other than the
// header's (reduced by ScaleDenom), a stride shorter than a row, a format other than PixelsFor()
// of the header, or a ScaleDenom other than 1, 2, 4 or 8.
constexpr int kJpegErrBadTarget = kJpegErrOwnBase + 3;
// TJpegLimits::Stop was set while the decode ran; the rows decoded so far stay written.
constexpr int kJpegErrStopped = kJpegErrOwnBase + 4;

struct TJpegInfo {
    // The upright picture's: the frame header's, with the sides swapped for orientations 5 to 8.
    int Width = 0;
    int Height = 0;
    bool Grayscale = false; // one-component file: decodes to Indexed8
    bool MultiScan = false; // progressive or otherwise several scans (jpeg_has_multiple_scans)
    // What libjpeg allocates for itself to decode the file, the caller's bitmap not included:
    // for a multi-scan file the coefficients of the whole picture, 128 bytes per 8x8 block of
    // every component, plus row buffers and tables for every file. An upper bound.
    std::uint64_t WorkingBytes = 0;
    TOrientation Orientation = TOrientation::Upright; // the Exif orientation (ReadJpegOrientation)
};

// The pixel layout a decode writes.
enum class TJpegPixels {
    Bgra32,  // 4 bytes per pixel in memory order B, G, R, A with A = 0xFF (QImage ARGB32/RGB32)
    Indexed8 // 1 byte per pixel, an index into TJpegTarget::Palette
};

// The bitmap the caller allocates before decoding, Width x Height of TJpegInfo: upright.
struct TJpegTarget {
    unsigned char* Pixels = nullptr; // first row
    std::ptrdiff_t Stride = 0;       // bytes from one row to the next, at least JpegRowBytes()
    int Width = 0;                   // what the caller allocated; must equal the header's
    int Height = 0;
    TJpegPixels Format = TJpegPixels::Bgra32;
    std::uint32_t* Palette = nullptr; // Indexed8: 256 entries, filled as opaque 0xFFvvvvvv greys
    int ColourCount = 0;              // Indexed8: set to how many palette entries are used
    // Optional: called with each band of rows (about 256 KiB of them) just before libjpeg
    // writes it, so that the caller can make fresh memory ready for writing in one go while
    // the band still fits in the cache; bottom band first for a picture turned upside down,
    // and every band before the first row for a turn that swaps the sides, whose every block
    // of rows writes into all of them. Must not change the bytes.
    void (*PrepareRows)(unsigned char* first, std::size_t bytes) noexcept = nullptr;
    // libjpeg's own reduced decode (DCT scaling) to 1/ScaleDenom of each side, 1, 2, 4 or 8:
    // Width and Height are then JpegScaledSide() of the header's, and pixel (x, y) stands for
    // the header's pixels from (x, y) * ScaleDenom on.
    int ScaleDenom = 1;
};

struct TJpegLimits {
    // Each scan of a progressive file is a pass over the whole coefficient buffer; a crafted file
    // with thousands of tiny scans would otherwise take minutes. Real photos have about 10.
    // 0 (or less) means no limit, as for djpeg's -maxscans.
    int MaxScans = 500;
    // The most libjpeg may allocate for itself while decoding (TJpegInfo::WorkingBytes). A
    // file that needs more fails with kJpegErrTooLarge before anything is decoded; libjpeg is
    // held to it as well, and fails with JERR_NO_BACKING_STORE should it ever want more than
    // WorkingBytes said. 0 means no limit.
    std::uint64_t MaxMemory = 0;
    // Set from another thread, it stops the decode at libjpeg's next look at its progress
    // (every call that reads rows, and between the passes over a multi-scan file) with
    // kJpegErrStopped. Null: never stopped.
    const std::atomic<bool>* Stop = nullptr;
};

// A side of the picture decoded at 1/denom, as libjpeg rounds it: up.
int JpegScaledSide(int side, int denom) noexcept;

// Reads the header of an in-memory JPEG file. On success, and also on kJpegErrTooLarge (so the
// caller can say how large), info holds the header's fields; otherwise it is left as it was.
// Any size libjpeg accepts (up to 65500 x 65500) is read; whether the memory is there is the
// caller's question, answered with WorkingBytes and the size of its bitmap.
int ReadJpegHeader(const unsigned char* data, std::size_t size, TJpegInfo& info) noexcept;

// What the caller allocates for a file: Indexed8 for greyscale, Bgra32 for everything else.
TJpegPixels PixelsFor(const TJpegInfo& info) noexcept;

// Bytes of one row of PixelsFor(info), without padding.
std::ptrdiff_t JpegRowBytes(const TJpegInfo& info) noexcept;

// Decodes the whole file at scale 1/target.ScaleDenom straight into target, upright, row by row.
// Rows decoded before a failure stay written in their upright places; the rest are left as they
// were. On success with Indexed8 the palette and ColourCount are set.
int DecodeJpeg(const unsigned char* data, std::size_t size, TJpegTarget& target,
               const TJpegLimits& limits = {}) noexcept;

// As DecodeJpeg, on the calling thread and one more: a colour file of one scan is decoded in
// two parts, the lower one by a decoder of its own that skips to it, so that only the reading
// of the entropy-coded data is done twice. Other files, and small pictures, in one go. Each
// decoder is held to limits.MaxMemory; the file is split only where both fit in it. Rows
// decoded before a failure stay written; the upper part's code wins where both fail.
// `decoders`, when given, is set to how many decoders ran.
int DecodeJpegOnTwoThreads(const unsigned char* data, std::size_t size, TJpegTarget& target,
                           const TJpegLimits& limits = {}, int* decoders = nullptr) noexcept;

// Whether libjpeg stopped for want of memory: its allocator failed (JERR_OUT_OF_MEMORY), or it
// wanted more than TJpegLimits::MaxMemory (JERR_NO_BACKING_STORE).
bool IsJpegOutOfMemory(int code) noexcept;

// A short English text for a result code: libjpeg's message template (with its %d left in) or
// ours. Never null.
const char* JpegErrorText(int code) noexcept;
