#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// What memory the machine has. The one place that asks the system about it; how much of it a
// picture may take is the picture's own rule.

// The machine's memory in bytes; 0 where the system cannot say. In a container whose memory
// is capped, the cap counts as the machine (Linux).
struct TMemoryStatus {
    std::uint64_t Physical = 0;  // all of it
    std::uint64_t Available = 0; // what a program could have now without pushing others out
};

TMemoryStatus SystemMemory() noexcept;

// Makes fresh memory that is about to be written ready in one go, where the system can: one
// call for all its pages instead of one page fault for each as the writes reach them. The
// bytes stay as they are (zero in fresh memory); a hint that does nothing where refused.
void PrepareForWriting(void* begin, std::size_t bytes) noexcept;

// A byte count as people read it: "700 bytes", "1.5 KiB", "16 GiB" (one decimal below 10).
QString MemorySizeText(std::uint64_t bytes);
