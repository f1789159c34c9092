#pragma once

#include "Types.h"

// The mouse as the program sees it.
class TMouse {
public:
    // Where the cursor is on the screen now; (0, 0) when the platform cannot say.
    TPoint CursorPos() const;
};

extern TMouse* Mouse;
