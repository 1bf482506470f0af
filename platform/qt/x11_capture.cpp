#include "platform/qt/x11_capture.h"

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace vex::platform {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* reply) {
    return Reply<T>(reply, &std::free);
}

bool hasExtension(xcb_connection_t* c, std::string_view name) {
    const auto reply = own(xcb_query_extension_reply(
        c, xcb_query_extension(c, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply && reply->present;
}

// XWayland: newer ones have an extension of that name; all of them (22.1 too)
// name their RandR outputs XWAYLAND0, XWAYLAND1…
bool isXWayland(xcb_connection_t* c, xcb_window_t root) {
    if (hasExtension(c, "XWAYLAND")) return true;
    if (!hasExtension(c, "RANDR")) return false;
    const auto version =
        own(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
    if (!version) return false;
    const auto resources = own(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!resources) return false;
    const xcb_randr_output_t* outputs =
        xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        const auto info = own(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
        if (!info) continue;
        const std::string_view name(
            reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
            static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
        if (name.starts_with("XWAYLAND")) return true;
    }
    return false;
}

// A compositing manager owns the selection _NET_WM_CM_S0 (of the first screen).
bool compositingManager(xcb_connection_t* c) {
    constexpr std::string_view name = "_NET_WM_CM_S0";
    const auto atom = own(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    if (!atom) return false;
    const auto owner =
        own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace

X11Capture::X11Capture() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    connection_ = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    screen_ = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    xwayland_ = isXWayland(connection_, root_);
    // XWayland keeps every window's pixels apart already (the Wayland
    // compositor puts them on the screen), and so does a compositing manager
    // (which also takes a full-screen game out of it, for its speed: not
    // undone here); else the server is asked to.
    if (!xwayland_ && !compositingManager(connection_) && hasExtension(connection_, "Composite")) {
        const auto version = own(xcb_composite_query_version_reply(
            connection_, xcb_composite_query_version(connection_, 0, 4), nullptr));
        if (version) {
            xcb_generic_error_t* error = xcb_request_check(
                connection_, xcb_composite_redirect_subwindows_checked(
                                 connection_, root_, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
            redirected_ = error == nullptr;
            std::free(error);
        }
    }
}

X11Capture::~X11Capture() {
    if (!redirected_) return;
    xcb_composite_unredirect_subwindows(connection_, root_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(connection_);
}

std::vector<std::uint32_t> X11Capture::ownTopWindows() const {
    std::vector<std::uint32_t> windows;
    for (const QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && w->isVisible())
            windows.push_back(static_cast<std::uint32_t>(w->winId()));
    // Up from each window to the root's child that holds it (a window
    // manager's frame, or the window itself), all windows a step at a time.
    std::vector<std::uint32_t> tops;
    for (int depth = 0; depth < 16 && !windows.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(windows.size());
        for (const std::uint32_t w : windows) cookies.push_back(xcb_query_tree(connection_, w));
        std::vector<std::uint32_t> next;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const auto tree = own(xcb_query_tree_reply(connection_, cookies[i], nullptr));
            if (!tree) continue;
            if (tree->parent == root_)
                tops.push_back(windows[i]);
            else if (tree->parent != XCB_WINDOW_NONE)
                next.push_back(tree->parent);
        }
        windows = std::move(next);
    }
    return tops;
}

std::vector<X11Capture::TopWindow> X11Capture::stack() const {
    const auto tree =
        own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes(static_cast<std::size_t>(count));
    std::vector<xcb_get_geometry_cookie_t> geometries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        attributes[static_cast<std::size_t>(i)] =
            xcb_get_window_attributes(connection_, children[i]);
        geometries[static_cast<std::size_t>(i)] = xcb_get_geometry(connection_, children[i]);
    }
    const std::vector<std::uint32_t> ownTops = ownTopWindows();
    std::vector<TopWindow> windows;
    for (int i = 0; i < count; ++i) {
        const auto a = own(xcb_get_window_attributes_reply(
            connection_, attributes[static_cast<std::size_t>(i)], nullptr));
        const auto g = own(
            xcb_get_geometry_reply(connection_, geometries[static_cast<std::size_t>(i)], nullptr));
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE ||
            a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        TopWindow w;
        w.id = children[i];
        w.area = QRect(g->x + g->border_width, g->y + g->border_width, g->width, g->height);
        w.own = std::find(ownTops.begin(), ownTops.end(), w.id) != ownTops.end();
        windows.push_back(w);
    }
    return windows;
}

bool X11Capture::copyFrom(std::uint32_t window, QPoint windowOrigin, const QRect& part,
                          QImage& image, QPoint origin) const {
    const auto reply = own(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                          static_cast<std::int16_t>(part.x() - windowOrigin.x()),
                                          static_cast<std::int16_t>(part.y() - windowOrigin.y()),
                                          static_cast<std::uint16_t>(part.width()),
                                          static_cast<std::uint16_t>(part.height()), ~0u),
                            nullptr));
    // BadMatch: the root on XWayland, or a window that went away meanwhile.
    if (!reply) return false;
    // Depth 24 and 32 come as 32 bits a pixel, 0xXXRRGGBB in the server's
    // byte order, which on the little-endian machines X servers run on is
    // QImage's; other depths are not a game's window.
    const std::size_t row = static_cast<std::size_t>(part.width()) * 4;
    if ((reply->depth != 24 && reply->depth != 32) ||
        static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) <
            row * static_cast<std::size_t>(part.height()))
        return false;
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    for (int y = 0; y < part.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(part.y() - origin.y() + y)) +
                     (part.x() - origin.x());
        std::memcpy(line, data + row * static_cast<std::size_t>(y), row);
        for (int x = 0; x < part.width(); ++x) line[x] |= 0xFF000000u;  // the screen is opaque
    }
    return true;
}

std::optional<QImage> X11Capture::picture(const QRect& wanted) const {
    if (!connection_) return std::nullopt;
    const QRect rect = wanted.intersected(screen_);
    if (rect.isEmpty()) return std::nullopt;
    QImage image(rect.size(), QImage::Format_ARGB32);
    image.fill(0);
    const std::vector<TopWindow> windows = stack();
    // Usually one window (the game's) holds the whole region: only it and the
    // windows of others above it are asked for their pixels.
    std::size_t from = windows.size();
    for (std::size_t i = windows.size(); i-- > 0;)
        if (!windows[i].own && windows[i].area.contains(rect)) {
            from = i;
            break;
        }
    bool any = false;
    if (from == windows.size()) {
        // Else the root, which holds what every window shows (ours too) on
        // X11 and nothing on XWayland; ours are cut out, the others' drawn
        // over it from their own pixels.
        from = 0;
        any = copyFrom(root_, QPoint(0, 0), rect, image, rect.topLeft());
        if (any)
            for (const TopWindow& w : windows) {
                const QRect part = w.area.intersected(rect);
                if (!w.own || part.isEmpty()) continue;
                for (int y = part.top(); y <= part.bottom(); ++y)
                    std::fill_n(reinterpret_cast<std::uint32_t*>(image.scanLine(y - rect.y())) +
                                    (part.x() - rect.x()),
                                part.width(), 0u);
            }
    }
    for (std::size_t i = from; i < windows.size(); ++i) {
        const QRect part = windows[i].area.intersected(rect);
        if (windows[i].own || part.isEmpty()) continue;
        any =
            copyFrom(windows[i].id, windows[i].area.topLeft(), part, image, rect.topLeft()) || any;
    }
    if (!any) return std::nullopt;
    if (rect == wanted) return image;
    // Part of it off the screen: nothing there.
    QImage whole(wanted.size(), QImage::Format_ARGB32);
    whole.fill(0);
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(reinterpret_cast<std::uint32_t*>(whole.scanLine(rect.y() - wanted.y() + y)) +
                        (rect.x() - wanted.x()),
                    image.constScanLine(y), static_cast<std::size_t>(rect.width()) * 4);
    return whole;
}

}  // namespace vex::platform
