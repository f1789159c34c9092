#pragma once

// Lowers the calling thread's priority below the program's other threads, so that work done
// ahead of need (photos decoded before they are asked for) gives way to everything the user
// waits for. Where the system refuses, the thread goes on as it was.
void LowerThisThreadsPriority() noexcept;
