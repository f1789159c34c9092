#pragma once

// Making JPEG files for tests, and small edits of them.

#include "JpegEncoder.h"

#include <cstddef>
#include <vector>

// Encodes the image; a failure of the encoder itself fails the test.
TEncoded Encode(const TSourceImage& source, const TEncodeOptions& options = {});

// Byte offset of the first marker of the given type at or after `from`, or npos.
std::size_t FindMarker(const std::vector<unsigned char>& bytes, unsigned char type,
                       std::size_t from = 0);

// The file with another size written into its frame header (any kind but lossless). libjpeg
// reads the header without looking at the scan data, so this makes any size we like.
std::vector<unsigned char> WithFrameSize(std::vector<unsigned char> bytes, int width, int height);

// A progressive file whose second scan asks for an impossible progression.
std::vector<unsigned char> WithBadSecondScan(std::vector<unsigned char> bytes);

// A file whose first scan names a Huffman table the file never defines: the header reads,
// the decode fails.
std::vector<unsigned char> WithUndefinedHuffmanTable(std::vector<unsigned char> bytes);
