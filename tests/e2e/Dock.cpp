// A panel along one edge of the screen, as a desktop's taskbar or dock is: a window of the
// dock type that reserves its strip of the screen (_NET_WM_STRUT_PARTIAL), so that the window
// manager leaves it out of the work area. It stays until it is killed.
//
//   polymark_e2e_dock left|top|right|bottom THICKNESS
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s left|top|right|bottom THICKNESS\n", argv[0]);
        return 2;
    }
    const std::string edge = argv[1];
    const int thickness = std::atoi(argv[2]);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0 || thickness <= 0) {
        std::fprintf(stderr, "no X server, or no thickness\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;

    // The window's place, and the strut: left, right, top, bottom, then for each edge the
    // first and last pixel of the strip along it.
    int x = 0;
    int y = 0;
    int w = width;
    int h = height;
    std::array<std::uint32_t, 12> strut{};
    const auto all = [](int size) { return static_cast<std::uint32_t>(size - 1); };
    if (edge == "left") {
        w = thickness;
        strut = {std::uint32_t(thickness), 0, 0, 0, 0, all(height), 0, 0, 0, 0, 0, 0};
    } else if (edge == "right") {
        x = width - thickness;
        w = thickness;
        strut = {0, std::uint32_t(thickness), 0, 0, 0, 0, 0, all(height), 0, 0, 0, 0};
    } else if (edge == "top") {
        h = thickness;
        strut = {0, 0, std::uint32_t(thickness), 0, 0, 0, 0, 0, 0, all(width), 0, 0};
    } else if (edge == "bottom") {
        y = height - thickness;
        h = thickness;
        strut = {0, 0, 0, std::uint32_t(thickness), 0, 0, 0, 0, 0, 0, 0, all(width)};
    } else {
        std::fprintf(stderr, "no such edge: %s\n", edge.c_str());
        return 2;
    }

    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t background = screen->black_pixel;
    xcb_create_window(
        connection, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
        static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
        0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
    const char name[] = "polymark test dock";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof(name) - 1, name);
    const xcb_atom_t dock = Atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        Atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        Atom(connection, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32,
                        strut.size(), strut.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        Atom(connection, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut.data());
    // Placed where it asks, as a panel is, not wherever the window manager puts new windows.
    constexpr std::uint32_t kUserPosition = 1;
    constexpr std::uint32_t kUserSize = 2;
    constexpr std::uint32_t kProgramPosition = 4;
    constexpr std::uint32_t kProgramSize = 8;
    constexpr std::uint32_t kMinimumSize = 16;
    constexpr std::uint32_t kMaximumSize = 32;
    std::array<std::uint32_t, 18> hints{};
    hints[0] =
        kUserPosition | kUserSize | kProgramPosition | kProgramSize | kMinimumSize | kMaximumSize;
    hints[1] = static_cast<std::uint32_t>(x);
    hints[2] = static_cast<std::uint32_t>(y);
    hints[3] = hints[5] = hints[7] = static_cast<std::uint32_t>(w);
    hints[4] = hints[6] = hints[8] = static_cast<std::uint32_t>(h);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, hints.size(), hints.data());
    // What happens to the window goes to the log, which a failed test shows.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    std::printf("asked to be shown at %d,%d %dx%d, reserving %d px along the %s edge\n", x, y, w, h,
                thickness, edge.c_str());
    std::fflush(stdout);
    // Until killed, or the server goes.
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        switch (event->response_type & 0x7f) {
        case XCB_REPARENT_NOTIFY:
            std::printf("framed by the window manager\n");
            break;
        case XCB_MAP_NOTIFY:
            std::printf("shown\n");
            break;
        case XCB_CONFIGURE_NOTIFY: {
            const auto* moved = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            std::printf("placed at %d,%d %dx%d\n", moved->x, moved->y, moved->width, moved->height);
            break;
        }
        default:
            break;
        }
        std::fflush(stdout);
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
