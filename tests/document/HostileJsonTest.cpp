#include "document/LabelmeDocument.h"
#include "document/PolygonFile.h"

#include <atomic>
#ifndef _WIN32
#include <malloc.h>
#endif
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>

// Every allocation of the program through operator new is counted, so that a test can say how
// much the reader held at its most. Not on Windows, where each DLL keeps its own operator new
// and a block may be freed by another's: there nothing is counted, and the bound is checked
// by the Linux lanes.
#ifndef Q_OS_WIN
namespace {
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void* Counted(void* block) {
    if (block) {
        const std::size_t live = gLive += malloc_usable_size(block);
        std::size_t peak = gPeak;
        while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
        }
    }
    return block;
}

} // namespace

// Every form of new and delete a library may call, so that none frees what another counted.
void* operator new(std::size_t size) {
    if (void* block = Counted(std::malloc(size ? size : 1))) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Counted(std::malloc(size ? size : 1));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Counted(std::malloc(size ? size : 1));
}
void operator delete(void* block) noexcept {
    if (block) {
        gLive -= malloc_usable_size(block);
        std::free(block);
    }
}
void operator delete[](void* block) noexcept {
    operator delete(block);
}
void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    operator delete(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    operator delete(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    operator delete(block);
}
#else
namespace {
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};
} // namespace
#endif

namespace {

QByteArray Repeated(const char* piece, std::size_t times) {
    return QByteArray(piece).repeated(qsizetype(times));
}

struct THostile {
    const char* Name;
    std::function<QByteArray()> Make;
    bool Opens; // it is a labelme document, and is read
    bool KeepsPath = false;
};

// Documents built to make a reader take memory or time it should not: each is read or refused
// with a reason, holding at most a little more than the vertices it finds, in time linear in
// its size (a quadratic path would take hours at these sizes; the test's time-out catches a
// hang).
TEST(HostileJsonTest, IsReadOrRefusedWithinBounds) {
    constexpr std::size_t kBig = 4u << 20;
    const THostile cases[] = {
        {"arrays nested past the limit", [] { return Repeated("[", kBig); }, false},
        {"objects nested past the limit",
         [] { return "{\"shapes\": [], \"x\": " + Repeated("{\"a\":", kBig / 5); }, false},
        {"nested to the limit",
         [] {
             return "{\"shapes\": [], \"x\": " + Repeated("[", kMaxNesting - 1) +
                    Repeated("]", kMaxNesting - 1) + "}";
         },
         true},
        {"one past the limit",
         [] {
             return "{\"shapes\": [], \"x\": " + Repeated("[", kMaxNesting) +
                    Repeated("]", kMaxNesting) + "}";
         },
         false},
        {"a huge key", [] { return "{\"" + Repeated("k", kBig) + "\": 1, \"shapes\": []}"; }, true},
        {"a huge image path",
         [] {
             return "{\"shapes\": [], \"imagePath\": \"" + Repeated("\\u00e9", kBig / 6) + "\"}";
         },
         true, true},
        {"escapes everywhere",
         [] {
             return "{\"shapes\": [], \"d\": \"" + Repeated("\\ud83d\\ude00\\n", kBig / 14) + "\"}";
         },
         true},
        {"lone surrogates",
         [] {
             return "{\"shapes\": [], \"d\": \"" + Repeated("\\udc00\\ud800", kBig / 12) + "\"}";
         },
         true},
        {"many shapes",
         [] {
             return "{\"shapes\": [" + Repeated("{\"shape_type\": \"circle\"},", kBig / 26) + "1]}";
         },
         true},
        {"many keys", [] { return "{" + Repeated("\"shapes\": [],", kBig / 13) + "\"z\": 0}"; },
         true},
        {"a long number", [] { return "{\"shapes\": [], \"n\": 1" + Repeated("0", kBig) + "}"; },
         true},
        {"a long exponent",
         [] { return "{\"shapes\": [{\"points\": [[1e" + Repeated("9", kBig) + ", 1]]}]}"; },
         false},
        {"a tiny number",
         [] { return "{\"shapes\": [{\"points\": [[0." + Repeated("0", kBig) + "1, 1]]}]}"; },
         true},
        {"the most points",
         [] {
             return "{\"shapes\": [{\"points\": [" + Repeated("[1,2],", kMaxVertices - 1) +
                    "[3,4]]}]}";
         },
         true},
        {"one point more",
         [] {
             return "{\"shapes\": [{\"points\": [" + Repeated("[1,2],", kMaxVertices) + "[3,4]]}]}";
         },
         false},
        {"points that are lists",
         [] { return "{\"shapes\": [{\"points\": [" + Repeated("[", 200) + "]}]}"; }, false},
        {"unclosed strings", [] { return "{\"shapes\": [], \"" + Repeated("\\\"", kBig / 2); },
         false},
        {"NUL bytes", [] { return QByteArray(4096, '\0'); }, false},
        {"invalid UTF-8", [] { return QByteArray("{\"shapes\": [], \"a\": \"\xC0\xAF\"}"); },
         false},
        {"a surrogate in UTF-8",
         [] { return QByteArray("{\"shapes\": [], \"a\": \"\xED\xA0\x80\"}"); }, false},
        {"past U+10FFFF",
         [] { return QByteArray("{\"shapes\": [], \"a\": \"\xF4\x90\x80\x80\"}"); }, false},
        {"a control character", [] { return QByteArray("{\"shapes\": [], \"a\": \"\x01\"}"); },
         false},
        {"text after the document", [] { return QByteArray("{\"shapes\": []} {}"); }, false},
        {"a byte order mark", [] { return QByteArray("\xEF\xBB\xBF{\"shapes\": []}"); }, true},
        {"two byte order marks",
         [] { return QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF{\"shapes\": []}"); }, false},
    };
    for (const THostile& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray json = c.Make();
        gPeak = gLive.load();
        const std::size_t before = gLive;
        bool opened = false;
        std::size_t vertices = 0;
        try {
            const TLabelmeDocument document = TLabelmeDocument::Parse(json);
            opened = true;
            vertices = document.Vertices().size();
            // And a save of it stays whole.
            const QByteArray saved = document.WithVertices({{1, 2}}, QString(), {});
            EXPECT_EQ(TLabelmeDocument::Parse(saved).Vertices(), (std::vector<TPoint>{{1, 2}}));
        } catch (const EPolygonFile& error) {
            EXPECT_FALSE(error.Message().isEmpty());
            EXPECT_LT(error.Message().size(), 200) << "the reason quotes nothing of the input";
        }
        EXPECT_EQ(opened, c.Opens);
        // The vertex list (grown by doubling) and a short key or type: nothing in proportion
        // to the text itself.
        // The image path is the one string read whole.
        const std::size_t held = gPeak - before;
        const std::size_t path = c.KeepsPath ? std::size_t(json.size()) : 0;
        EXPECT_LE(held, 2 * sizeof(TPoint) * std::max<std::size_t>(vertices, 1) + path + 64 * 1024)
            << held << " bytes for " << vertices << " vertices";
        EXPECT_NO_THROW(PastedPolygon(json, QString::fromLatin1(json.left(1024))));
    }
}

} // namespace
