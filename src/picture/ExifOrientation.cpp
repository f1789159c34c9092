#include "ExifOrientation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned char kMarkerPrefix = 0xFF;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kApp1 = 0xE1;
constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;
constexpr unsigned kLongType = 4;
constexpr std::size_t kEntryBytes = 12;

// The bytes of one Exif segment's TIFF structure, read in its own byte order. Every read is
// checked against Size first; an offset is never added to before it is known to fit.
struct TTiff {
    const unsigned char* Data;
    std::size_t Size;
    bool BigEndian;

    bool Fits(std::size_t at, std::size_t bytes) const {
        return bytes <= Size && at <= Size - bytes;
    }
    std::uint32_t Read16(std::size_t at) const {
        const unsigned a = Data[at];
        const unsigned b = Data[at + 1];
        return BigEndian ? (a << 8 | b) : (b << 8 | a);
    }
    std::uint32_t Read32(std::size_t at) const {
        const std::uint32_t high = Read16(BigEndian ? at : at + 2);
        const std::uint32_t low = Read16(BigEndian ? at + 2 : at);
        return high << 16 | low;
    }
};

TOrientation ValidOrientation(std::uint32_t value) {
    return value >= 1 && value <= 8 ? static_cast<TOrientation>(value) : TOrientation::Upright;
}

// The Orientation entry of the first directory (the main picture's; the second is the
// thumbnail's). One value, as a SHORT as Exif writes it, or as a LONG as some writers do.
TOrientation OrientationOfTiff(const unsigned char* data, std::size_t size) {
    if (size < 8) {
        return TOrientation::Upright;
    }
    const bool bigEndian = std::memcmp(data, "MM\0*", 4) == 0;
    if (!bigEndian && std::memcmp(data, "II*\0", 4) != 0) {
        return TOrientation::Upright;
    }
    const TTiff tiff{data, size, bigEndian};
    const std::size_t directory = tiff.Read32(4);
    if (!tiff.Fits(directory, 2)) {
        return TOrientation::Upright;
    }
    // A count larger than the segment holds is read as far as the segment goes.
    const std::size_t entriesThere = (tiff.Size - directory - 2) / kEntryBytes;
    const std::size_t entries = std::min<std::size_t>(tiff.Read16(directory), entriesThere);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * kEntryBytes;
        if (tiff.Read16(entry) != kOrientationTag) {
            continue;
        }
        const std::uint32_t type = tiff.Read16(entry + 2);
        if (tiff.Read32(entry + 4) != 1) {
            return TOrientation::Upright;
        }
        if (type == kShortType) {
            return ValidOrientation(tiff.Read16(entry + 8));
        }
        return type == kLongType ? ValidOrientation(tiff.Read32(entry + 8)) : TOrientation::Upright;
    }
    return TOrientation::Upright;
}

bool IsExifSegment(const unsigned char* segment, std::size_t size) {
    return size >= 6 && std::memcmp(segment, "Exif\0\0", 6) == 0;
}

// Markers that stand alone, without a length: TEM, the restart markers and SOI.
bool HasNoLength(unsigned char type) {
    return type == 0x01 || (type >= 0xD0 && type <= 0xD8);
}

} // namespace

// Walks the segments as libjpeg's marker reader does: bytes before a marker's 0xFF are skipped,
// and so are fill bytes (0xFF repeated). A segment that claims more bytes than the file has is
// read as far as the file goes.
TOrientation ReadJpegOrientation(const unsigned char* data, std::size_t size) noexcept {
    if (data == nullptr || size < 4 || data[0] != kMarkerPrefix || data[1] != 0xD8) {
        return TOrientation::Upright;
    }
    std::size_t at = 2;
    for (;;) {
        while (at < size && data[at] != kMarkerPrefix) {
            ++at;
        }
        while (at < size && data[at] == kMarkerPrefix) {
            ++at;
        }
        if (at >= size) {
            return TOrientation::Upright;
        }
        const unsigned char type = data[at++];
        if (type == kStartOfScan || type == kEndOfImage) {
            return TOrientation::Upright;
        }
        if (HasNoLength(type) || type == 0x00) {
            continue;
        }
        if (size - at < 2) {
            return TOrientation::Upright;
        }
        const std::size_t length = std::size_t{data[at]} << 8 | data[at + 1];
        if (length < 2) {
            return TOrientation::Upright;
        }
        const std::size_t body = at + 2;
        const std::size_t bodySize = std::min(length - 2, size - body);
        if (type == kApp1 && IsExifSegment(data + body, bodySize)) {
            return OrientationOfTiff(data + body + 6, bodySize - 6);
        }
        at = body + bodySize;
    }
}

bool SwapsSides(TOrientation orientation) noexcept {
    return orientation >= TOrientation::Transpose && orientation <= TOrientation::TurnAnticlockwise;
}
