#pragma once

#include "toolkit/Exception.h"

// A picture file whose name has no registered format.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A file that could not be opened or read.
class EFOpenError : public Exception {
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
