#pragma once

#include "toolkit/Exception.h"

#include <QString>
#include <cstdint>
#include <vector>

// A file that could not be opened or read.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// The whole content of a file, read at once. The name is resolved against the current
// directory. While the file is open, other processes may read it but not write it where
// the system can say so (Windows). Throws EFOpenError: Cannot open file "<absolute path>".
// <the system's reason>; also when the file holds more than `limit` bytes, which are then
// never all read.
std::vector<unsigned char> ReadFileContents(const QString& fileName, std::uint64_t limit);
