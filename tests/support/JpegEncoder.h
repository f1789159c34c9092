#pragma once

// Making JPEG files with libjpeg's own compressor: for the tests, and for the fuzzer's seeds.
// Plain C++ with no test framework, so that programs other than tests can use it.

#include <array>
#include <cstddef>
#include <vector>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

// Source samples as an encoder is given them: 1 (grey), 3 (RGB) or 4 (ink: C, M, Y, K with 0 =
// no ink and 255 = full ink) bytes per pixel.
struct TSourceImage {
    int Width = 0;
    int Height = 0;
    int Components = 0;
    std::vector<unsigned char> Samples;

    const unsigned char* At(int x, int y) const {
        return Samples.data() + (static_cast<std::size_t>(y) * Width + x) * Components;
    }
};

struct TEncodeOptions {
    J_COLOR_SPACE FileSpace = JCS_YCbCr; // colour space written into the file
    bool AdobeMarker = true;             // for ink files: as Adobe's software writes them
    bool Subsampled = false;             // libjpeg's default sampling (4:2:0) instead of 4:4:4
    int Quality = 95;
    bool Progressive = false;
    bool Arithmetic = false;
    int RestartRows = 0;
    std::vector<jpeg_scan_info> Scans{}; // a scan script of our own, when not empty
    // Bodies of APP1 segments written after the JFIF one, in this order (ExifBody for one).
    std::vector<std::vector<unsigned char>> App1{};
};

struct TEncoded {
    int Code = 0;
    int Scans = 0;
    std::vector<unsigned char> Bytes;
};

// Encodes the image. Code is libjpeg's message code when the encoder itself failed, else 0.
TEncoded EncodeJpeg(const TSourceImage& source, const TEncodeOptions& options = {});

// Smooth ramps that differ per channel, so a swapped channel or a transposed picture shows.
TSourceImage Ramps(int width, int height, int components);

// What an ink value and its black come out as on screen.
int InkToLight(int ink, int black);

// The colour a source pixel should come out as.
std::array<int, 3> ExpectedRgb(const TSourceImage& image, int x, int y);

// The body of an Exif APP1 segment as cameras write it: "Exif\0\0", then a TIFF header in
// big-endian (Motorola, "MM") or little-endian (Intel, "II") order and a first directory with
// one Orientation entry (a SHORT) and a second entry after it.
std::vector<unsigned char> ExifBody(int orientation, bool bigEndian = true);

// A scan script for a one-component progressive file with many scans: every AC coefficient
// in a band of its own, refined bit by bit.
std::vector<jpeg_scan_info> ManyScans(int bits);
