#pragma once

#include "document/LabelmeDocument.h"

#include <QByteArray>

// The two documents the save loop writes by turns: a small one, and one of 200 000 vertices
// (some 5 MB) whose writing takes long enough to be killed in the middle of.
inline QByteArray SaveLoopDocument(int which) {
    std::vector<TPoint> vertices(which == 0 ? 3 : 200'000);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        vertices[i] = {std::int32_t(i % 4000), std::int32_t(i / 4000 + which)};
    }
    return TLabelmeDocument().WithVertices(vertices, QStringLiteral("loop.jpg"), {4000, 3000});
}
