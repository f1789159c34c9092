// Waits until the window manager deals with what is sent to it, and has dealt with everything
// sent before: it asks for the frame a window would get (_NET_REQUEST_FRAME_EXTENTS, as a
// program may before it maps one) until the answer (_NET_FRAME_EXTENTS) comes, then says so
// and exits 0. It goes on asking until it is killed.
//
//   polymark_e2e_wm_probe
//
// Openbox, while it starts, looks at the windows already there and on the way reads every
// request waiting for it into a queue of its own; then its main loop sleeps until the next
// one reaches it, and deals with those queued only then. A window mapped in that span is not
// shown until some other request comes along, and on a test desktop none may ever come. The
// window manager taking the screen (its selection, _NET_SUPPORTING_WM_CHECK, the work area)
// all comes before that span, so none of them says it is over; an answer from the main loop
// does, and each ask is sent again a little later because an early one may be among those
// held.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <xcb/xcb.h>

namespace {

constexpr int kAskEveryMs = 50;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");

    // Never mapped: the window manager only tells what frame it would give it.
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                      &events);

    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = window;
    ask.type = request;
    int asked = 0;
    for (;;) {
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ask));
        xcb_flush(connection);
        ++asked;
        const long long next = NowMs() + kAskEveryMs;
        for (long long left = kAskEveryMs; left > 0; left = next - NowMs()) {
            // What came with the replies above is read already: look at it before sleeping.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                const auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event);
                const bool answered = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                                      changed->window == window && changed->atom == extents &&
                                      changed->state == XCB_PROPERTY_NEW_VALUE;
                std::free(event);
                if (answered) {
                    std::printf("the window manager answered ask %d\n", asked);
                    xcb_disconnect(connection);
                    return 0;
                }
            }
            if (xcb_connection_has_error(connection) != 0) {
                std::fprintf(stderr, "the X server went away\n");
                return 1;
            }
            pollfd wait{xcb_get_file_descriptor(connection), POLLIN, 0};
            if (poll(&wait, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
                std::perror("poll");
                return 1;
            }
        }
    }
}
