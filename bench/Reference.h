#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// The practical limit of decoding: libjpeg-turbo alone, with the settings polymark's picture
// code uses, from a file already in memory into BGRA rows of a buffer the caller owns, asking
// for `rowsPerCall` rows at a time. False when libjpeg stops with an error.
bool DecodeWithLibjpeg(const std::vector<unsigned char>& file, unsigned char* pixels,
                       std::ptrdiff_t stride, int rowsPerCall);

// Width and height from the file's header; false when it has none.
bool JpegSize(const std::vector<unsigned char>& file, int& width, int& height);

// The whole file, or an empty list when it cannot be read.
std::vector<unsigned char> ReadWholeFile(const std::string& path);

// This process's peak resident memory so far, in bytes, from Linux's /proc; 0 elsewhere.
unsigned long long PeakResidentBytes();

// Runs `command` `samples` times, each a child that prints its peak in bytes, and gives the
// peaks of those that ended well in MiB.
std::vector<double> ChildPeaksMiB(const std::string& command, int samples);

} // namespace bench
