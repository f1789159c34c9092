#pragma once

#include "toolkit/Exception.h"
#include "toolkit/FileContents.h" // EFOpenError, which loading a picture throws too

// A picture file whose name has no registered format.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A JPEG file that libjpeg could not read, with libjpeg's message code.
class EJPEG : public Exception {
public:
    explicit EJPEG(int code)
        : Exception(QStringLiteral("JPEG error #%1").arg(code)), ErrorCode(code) {}
    int Code() const { return ErrorCode; }

private:
    int ErrorCode;
};
