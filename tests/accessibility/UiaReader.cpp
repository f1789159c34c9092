// Reads a top-level window of another program through UI Automation's core API, as a Windows
// screen reader's client library does, and prints what each question got, one answer a line:
//
//   polymark_uia_reader TITLE
//
//   window <hwnd>                       the window captioned TITLE, or "window none"
//   node <hresult>                      UiaNodeFromHandle on it
//   property <id> <hresult> <value>     UiaGetPropertyValue; the value as "i4 50032", "bool 1",
//                                       "bstr <text>", "empty", "unsupported" or "vt <type>"
//   navigate <direction> <hresult> <count>   UiaNavigate from the window, and how many nodes
//                                       came back; "navigate <direction> timeout" when it has
//                                       not returned within 10 s
//   child <n> property <id> <hresult> <value>   the same questions of each child found
//
// The core API has no import library in mingw-w64, so its functions are looked up in
// uiautomationcore.dll; the few types it takes are declared here as its documentation gives
// them. Ends with 0 once it has asked, 1 when the API is missing, 2 on wrong use.
#include <cstdio>
#include <cwchar>
#include <functional>
#include <memory>
#include <ole2.h>
#include <oleauto.h>
#include <string>
#include <windows.h>

namespace {

struct TNode;
using HUiaNode = TNode*;

// A condition every node meets, and a cache request for the node itself only.
struct TUiaCondition {
    int ConditionType; // ConditionType_True = 0
};
struct TUiaCacheRequest {
    TUiaCondition* ViewCondition;
    int Scope; // TreeScope_Element = 1
    int* Properties;
    int PropertyCount;
    int* Patterns;
    int PatternCount;
    int ElementMode; // AutomationElementMode_Full = 1
};

using TNodeFromHandle = HRESULT(WINAPI*)(HWND, HUiaNode*);
using TGetPropertyValue = HRESULT(WINAPI*)(HUiaNode, int, VARIANT*);
using TNavigate = HRESULT(WINAPI*)(HUiaNode, int, TUiaCondition*, TUiaCacheRequest*, SAFEARRAY**,
                                   BSTR*);
using THUiaNodeFromVariant = HRESULT(WINAPI*)(VARIANT*, HUiaNode*);
using TNodeRelease = BOOL(WINAPI*)(HUiaNode);
using TGetReservedNotSupportedValue = HRESULT(WINAPI*)(IUnknown**);

// The properties asked of every node, by UI Automation's ids.
const int kProperties[] = {
    30003, // ControlType
    30005, // Name
    30159, // FullDescription
    30013, // HelpText
    30012, // ClassName
    30024, // FrameworkId
    30010, // IsEnabled
    30009, // IsKeyboardFocusable
    30174, // IsDialog
    30002, // ProcessId
};

// A function of the DLL by its name, as the type it is documented to have (through the one
// function type that every other may be cast from and back to).
template <class TFunction> TFunction Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

struct TApi {
    TNodeFromHandle NodeFromHandle = nullptr;
    TGetPropertyValue GetPropertyValue = nullptr;
    TNavigate Navigate = nullptr;
    THUiaNodeFromVariant NodeFromVariant = nullptr;
    TNodeRelease NodeRelease = nullptr;
    IUnknown* NotSupported = nullptr;
};

std::string Utf8(const wchar_t* text, int length) {
    if (text == nullptr || length == 0) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    // One answer a line: a line break inside a text is written as the two characters \n.
    std::string escaped;
    for (char c : out) {
        if (c == '\n') {
            escaped += "\\n";
        } else if (c != '\r') {
            escaped += c;
        }
    }
    return escaped;
}

std::string Value(const TApi& api, const VARIANT& value) {
    switch (value.vt) {
    case VT_EMPTY:
        return "empty";
    case VT_I4:
        return "i4 " + std::to_string(value.lVal);
    case VT_BOOL:
        return std::string("bool ") + (value.boolVal != VARIANT_FALSE ? "1" : "0");
    case VT_BSTR:
        return "bstr " + Utf8(value.bstrVal, static_cast<int>(SysStringLen(value.bstrVal)));
    case VT_UNKNOWN:
        return value.punkVal == api.NotSupported ? "unsupported" : "unknown";
    default:
        return "vt " + std::to_string(value.vt);
    }
}

void AskProperties(const TApi& api, HUiaNode node, const std::string& prefix) {
    for (const int id : kProperties) {
        VARIANT value;
        VariantInit(&value);
        const HRESULT hr = api.GetPropertyValue(node, id, &value);
        std::printf("%sproperty %d 0x%08lx %s\n", prefix.c_str(), id,
                    static_cast<unsigned long>(hr), SUCCEEDED(hr) ? Value(api, value).c_str() : "");
        VariantClear(&value);
    }
}

// The nodes a navigation brings back are the first column of its data: each as a variant
// that names the node.
int NodesFrom(const TApi& api, SAFEARRAY* data, HUiaNode* nodes, int room) {
    if (data == nullptr || SafeArrayGetDim(data) != 2) {
        return 0;
    }
    LONG low = 0;
    LONG high = -1;
    SafeArrayGetLBound(data, 1, &low);
    SafeArrayGetUBound(data, 1, &high);
    int found = 0;
    for (LONG row = low; row <= high && found < room; ++row) {
        LONG index[2] = {row, 0};
        VARIANT item;
        VariantInit(&item);
        if (SUCCEEDED(SafeArrayGetElement(data, index, &item)) &&
            SUCCEEDED(api.NodeFromVariant(&item, &nodes[found]))) {
            ++found;
        }
        VariantClear(&item);
    }
    return found;
}

constexpr DWORD kAnswerTimeoutMs = 10000;

DWORD WINAPI RunAsked(void* parameter) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (*static_cast<std::function<void()>*>(parameter))();
    return 0;
}

// A question the other program never answers must not stop the reader: each goes on a thread
// of its own, and one not answered in time is said to be so (its thread is left behind, stuck
// in the API, until the process ends). Whether the answer came.
bool AskedInTime(std::function<void()> question) {
    auto* kept = new std::function<void()>(std::move(question));
    HANDLE thread = CreateThread(nullptr, 0, &RunAsked, kept, 0, nullptr);
    if (thread == nullptr || WaitForSingleObject(thread, kAnswerTimeoutMs) == WAIT_TIMEOUT) {
        return false; // kept stays with the thread
    }
    CloseHandle(thread);
    delete kept;
    return true;
}

// The node a request brings back, if any, with what the request said.
struct TFound {
    HRESULT Result = E_PENDING;
    HUiaNode Node = nullptr;
    int Count = 0;
};

// Asks one question that answers with nodes (a navigation, the focus, a point) and prints
// "<what> <hresult> <count>" or "<what> timeout".
HUiaNode AskForNode(
    const TApi& api, const std::string& what,
    const std::function<HRESULT(TUiaCondition*, TUiaCacheRequest*, SAFEARRAY**, BSTR*)>& question) {
    auto found = std::make_shared<TFound>();
    const bool answered = AskedInTime([&api, question, found] {
        TUiaCondition all{0};
        TUiaCacheRequest request{&all, 1, nullptr, 0, nullptr, 0, 1};
        SAFEARRAY* data = nullptr;
        BSTR structure = nullptr;
        found->Result = question(&all, &request, &data, &structure);
        found->Count = SUCCEEDED(found->Result) ? NodesFrom(api, data, &found->Node, 1) : 0;
        if (data != nullptr) {
            SafeArrayDestroy(data);
        }
        SysFreeString(structure);
    });
    if (!answered) {
        std::printf("%s timeout\n", what.c_str());
        return nullptr;
    }
    std::printf("%s 0x%08lx %d\n", what.c_str(), static_cast<unsigned long>(found->Result),
                found->Count);
    return found->Count == 1 ? found->Node : nullptr;
}

HUiaNode Navigate(const TApi& api, HUiaNode from, int direction, const std::string& prefix) {
    const char* names[] = {"parent", "next", "previous", "first", "last"};
    return AskForNode(api, prefix + "navigate " + names[direction],
                      [&api, from, direction](TUiaCondition* all, TUiaCacheRequest* request,
                                              SAFEARRAY** data, BSTR* structure) {
                          return api.Navigate(from, direction, all, request, data, structure);
                      });
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: polymark_uia_reader TITLE\n");
        return 2;
    }
    // Every answer is out as soon as it is had, even if a later question crashes the reader.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HMODULE core = LoadLibraryW(L"uiautomationcore.dll");
    if (core == nullptr) {
        std::printf("api none\n");
        return 1;
    }
    TApi api;
    api.NodeFromHandle = Lookup<TNodeFromHandle>(core, "UiaNodeFromHandle");
    api.GetPropertyValue = Lookup<TGetPropertyValue>(core, "UiaGetPropertyValue");
    api.Navigate = Lookup<TNavigate>(core, "UiaNavigate");
    api.NodeFromVariant = Lookup<THUiaNodeFromVariant>(core, "UiaHUiaNodeFromVariant");
    api.NodeRelease = Lookup<TNodeRelease>(core, "UiaNodeRelease");
    auto notSupported =
        Lookup<TGetReservedNotSupportedValue>(core, "UiaGetReservedNotSupportedValue");
    if (api.NodeFromHandle == nullptr || api.GetPropertyValue == nullptr ||
        api.NodeRelease == nullptr) {
        std::printf("api incomplete\n");
        return 1;
    }
    if (notSupported != nullptr) {
        notSupported(&api.NotSupported);
    }

    HWND window = FindWindowW(nullptr, argv[1]);
    if (window == nullptr) {
        std::printf("window none\n");
        return 0;
    }
    std::printf("window %p\n", static_cast<void*>(window));
    HUiaNode node = nullptr;
    const HRESULT made = api.NodeFromHandle(window, &node);
    std::printf("node 0x%08lx\n", static_cast<unsigned long>(made));
    if (FAILED(made) || node == nullptr) {
        return 0;
    }
    AskProperties(api, node, "");

    if (api.Navigate != nullptr && api.NodeFromVariant != nullptr) {
        for (const int direction : {0, 1, 2, 4}) {
            if (HUiaNode found = Navigate(api, node, direction, "")) {
                api.NodeRelease(found);
            }
        }
        // The children, from the first one on.
        HUiaNode child = Navigate(api, node, 3, "");
        for (int n = 0; child != nullptr && n < 32; ++n) {
            const std::string prefix = "child " + std::to_string(n) + " ";
            AskProperties(api, child, prefix);
            HUiaNode next = Navigate(api, child, 1, prefix);
            api.NodeRelease(child);
            child = next;
        }
    }
    std::fflush(stdout);
    // Threads stuck in the API would keep an ordinary return waiting.
    ExitProcess(0);
    api.NodeRelease(node);
    std::fflush(stdout);
    return 0;
}
