/*
 * Encodes test pictures and patches single header fields in the finished bytes, to give decoders
 * files that disagree with their own data. The patching functions take the bytes by value, so the
 * caller's file stays intact, and they find their place through FindMarker.
 */
#include "JpegFixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

TEncoded Encode(const TSourceImage& source, const TEncodeOptions& options) {
    TEncoded result = EncodeJpeg(source, options);
    EXPECT_EQ(result.Code, 0) << "the test's own encoder failed";
    return result;
}

// Byte offset of the first marker of the given type, or npos.
std::size_t FindMarker(const std::vector<unsigned char>& bytes, unsigned char type,
                       std::size_t from) {
    // Compares raw byte pairs without following segment lengths, so a matching pair inside a
    // segment's body counts too.
    for (std::size_t i = from; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == type) {
            return i;
        }
    }
    return std::string::npos;
}

std::vector<unsigned char> WithFrameSize(std::vector<unsigned char> bytes, int width, int height) {
    std::size_t sof = std::string::npos;
    // Baseline, extended, progressive and their arithmetic-coded kinds.
    for (const unsigned char type : {0xC0, 0xC1, 0xC2, 0xC9, 0xCA}) {
        // npos is the largest size_t, so a type that is absent never wins the minimum.
        sof = std::min(sof, FindMarker(bytes, type));
    }
    EXPECT_NE(sof, std::string::npos);
    if (sof == std::string::npos) {
        return bytes;
    }
    // Marker, length and precision fill the first five bytes; height precedes width, high byte
    // first, so 300 is stored as 1, 44.
    bytes[sof + 5] = static_cast<unsigned char>(height >> 8);
    bytes[sof + 6] = static_cast<unsigned char>(height & 0xFF);
    bytes[sof + 7] = static_cast<unsigned char>(width >> 8);
    bytes[sof + 8] = static_cast<unsigned char>(width & 0xFF);
    return bytes;
}

std::vector<unsigned char> WithBadSecondScan(std::vector<unsigned char> bytes) {
    const std::size_t first = FindMarker(bytes, 0xDA);
    const std::size_t second = FindMarker(bytes, 0xDA, first + 2);
    EXPECT_NE(second, std::string::npos);
    const std::size_t components = bytes[second + 4];
    // Each component takes two bytes after the count: with one component, Ss is at second + 7.
    const std::size_t spectral = second + 5 + 2 * components;
    // A progressive scan that starts at DC must also end there, so 0 to 63 is invalid.
    bytes[spectral] = 0;      // Ss
    bytes[spectral + 1] = 63; // Se
    return bytes;
}

std::vector<unsigned char> WithUndefinedHuffmanTable(std::vector<unsigned char> bytes) {
    const std::size_t sos = FindMarker(bytes, 0xDA);
    EXPECT_NE(sos, std::string::npos);
    bytes[sos + 6] = 0x33; // first component: DC and AC table 3, which the file never defines
    return bytes;
}
