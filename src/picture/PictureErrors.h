#pragma once

#include "toolkit/Exception.h"
#include "toolkit/system/FileContents.h" // EFOpenError, which loading a picture throws too
#include "toolkit/system/Memory.h"

#include <cstdint>

// A picture file whose name has no registered format.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A JPEG file that libjpeg could not read, with libjpeg's message code (or one of the
// codec's own, kJpegErr...). The plain message is the code; where the reason is something
// the user can act on, the message says it.
class EJPEG : public Exception {
public:
    explicit EJPEG(int code)
        : Exception(QStringLiteral("JPEG error #%1").arg(code)), ErrorCode(code) {}
    EJPEG(int code, QString message) : Exception(std::move(message)), ErrorCode(code) {}
    int Code() const { return ErrorCode; }

private:
    int ErrorCode;
};

// A picture whose bitmap and decoding would take more memory than this computer can give it.
class EPictureTooLarge : public Exception {
public:
    EPictureTooLarge(int width, int height, std::uint64_t bytes)
        : Exception(QStringLiteral("Picture too large: %1 x %2 pixels need %3 of memory, more than "
                                   "this computer can give")
                        .arg(width)
                        .arg(height)
                        .arg(MemorySizeText(bytes))),
          Bytes(bytes) {}
    std::uint64_t Needed() const { return Bytes; }

private:
    std::uint64_t Bytes;
};
