#pragma once

#include "Table.h"

#include <memory>
#include <string>

namespace bench {

// The window started on the photo with a polygon file of 100 000 vertices beside it, against
// the start without one; Page Down between two such photos, against a start of the same
// photo; and the resident memory after the first of 100 photos walked with Page Down, against
// that after the last. Each start and each Page Down includes the first paint. The rows' files
// and window live as long as the object, which must outlive the run of the cases.
class TFileRows {
public:
    TFileRows(TTable& table, const std::string& photo);
    ~TFileRows();
    TFileRows(const TFileRows&) = delete;
    TFileRows& operator=(const TFileRows&) = delete;

private:
    struct TFiles;
    std::unique_ptr<TFiles> Files;
};

} // namespace bench
