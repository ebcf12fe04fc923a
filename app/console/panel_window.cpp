// The panel's window through the X server: the window manager's list of client windows (or, with
// none, the root's children), each with the process id its toolkit set on it.
#include "app/console/panel_window.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#if QT_CONFIG(xcb)
namespace {

// The xcb calls hand over replies allocated with malloc, so the caller must release them with
// free; the deleter is a function pointer and has to be given at each construction.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The 1 asks only for an atom that already exists: a name nobody has interned gives XCB_ATOM_NONE,
// which Values() answers with an empty list.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr),
      &std::free);
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The CARDINAL or WINDOW values of `property` on `window`.
std::vector<uint32_t> Values(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                             xcb_atom_t type) {
  if (property == XCB_ATOM_NONE) return {};
  // The length counts 32-bit units, so at most 4096 values are read. A window that closed
  // meanwhile gives a null reply, not a failure.
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr),
      &std::free);
  // A property that is not set comes back with format 0.
  if (!r || r->format != 32) return {};
  const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
  // The length is in bytes: 12 bytes make 3 values.
  return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

}  // namespace
#endif

std::optional<QRect> PanelWindowFrame(pid_t pid) {
#if QT_CONFIG(xcb)
  // Null when the toolkit runs on another platform than X11. The connection stays the toolkit's
  // and is not closed here.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  // Callers pass 0 when no panel is live.
  if (!c || pid <= 0) return std::nullopt;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return std::nullopt;
  const xcb_window_t root = screen->root;
  const xcb_atom_t pid_atom = Atom(c, "_NET_WM_PID");
  const xcb_atom_t extents_atom = Atom(c, "_NET_FRAME_EXTENTS");
  std::vector<uint32_t> windows = Values(c, root, Atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
  if (windows.empty()) {
    // No window manager: the toolkit's windows are the root's children.
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr),
                                       &std::free);
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
  }
  std::optional<QRect> best;
  for (xcb_window_t w : windows) {
    const std::vector<uint32_t> owner = Values(c, w, pid_atom, XCB_ATOM_CARDINAL);
    if (owner.empty() || owner[0] != static_cast<uint32_t>(pid)) continue;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
    // Viewable means the window and all its ancestors are mapped, so a hidden one is passed over.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr),
                                      &std::free);
    // A window manager may have put the window inside a frame of its own, which makes its own x
    // and y relative to that; its corner is translated to the root instead.
    Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr),
        &std::free);
    if (!g || !at) continue;
    QRect frame(at->dst_x, at->dst_y, g->width, g->height);
    const std::vector<uint32_t> e = Values(c, w, extents_atom, XCB_ATOM_CARDINAL);
    // The extents come as left, right, top, bottom. With 4, 4, 28, 4 a client of 800 x 600 at
    // (100, 130) becomes a frame of 808 x 632 at (96, 102).
    if (e.size() == 4)
      frame.adjust(-static_cast<int>(e[0]), -static_cast<int>(e[2]), static_cast<int>(e[1]),
                   static_cast<int>(e[3]));
    if (!best || frame.width() * frame.height() > best->width() * best->height()) best = frame;
  }
  // X works in device pixels; the toolkit's places are in its own, scaled ones.
  if (best) {
    // At a ratio of 2, a frame of 1000 x 800 at (200, 100) becomes 500 x 400 at (100, 50).
    const qreal ratio = qGuiApp->devicePixelRatio();
    if (ratio > 0 && ratio != 1)
      best = QRectF(QPointF(best->topLeft()) / ratio, QSizeF(best->size()) / ratio).toRect();
  }
  return best;
#else
  (void)pid;
  return std::nullopt;
#endif
}
