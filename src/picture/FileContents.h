#pragma once

#include <QString>
#include <vector>

// The whole content of a file, read at once. The name is resolved against the current
// directory. While the file is open, other processes may read it but not write it where
// the system can say so (Windows). Throws EFOpenError: Cannot open file "<absolute path>".
// <the system's reason>
std::vector<unsigned char> ReadFileContents(const QString& fileName);
