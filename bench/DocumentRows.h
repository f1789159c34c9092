#pragma once

#include "Table.h"

#include <string>

namespace bench {

// The polygon file of 100 000 vertices: Ctrl+S (the document held since it was opened, the
// new vertices spliced in and written safely), the same from the file's bytes, and reading it,
// beside Qt's QJsonDocument doing the same work and the safe write alone. The saves go into
// `folder`.
void AddDocumentRows(TTable& table, const std::string& folder);

} // namespace bench
