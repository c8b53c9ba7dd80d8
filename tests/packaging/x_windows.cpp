/*
 * Walks the whole window tree of an X display and measures the visible windows of one process:
 * their size and how many pixels are nearly black or strongly red. Each call opens its own
 * connection and descends from the root; a window is read only if its process id property matches
 * and it is viewable. The Xlib error handler is shared by the whole process and replaced during
 * the walk, so calls must not overlap with other Xlib work that relies on it.
 */
#include "x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kestrune::testing {
namespace {

// Xlib's default handler ends the program, and a window may vanish between being listed and being
// read.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

bool belongsTo(Display* display, Window window, Atom pidAtom, unsigned long pid)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                         &count, &after, &data)
        == Success;
    // Xlib hands out format 32 data as unsigned longs, even where these have 64 bits, hence the
    // cast.
    const bool ours = read && data && count == 1 && format == 32
        && *reinterpret_cast<unsigned long*>(data) == pid;
    if (data)
        XFree(data);
    return ours;
}

void look(Display* display, Window window, const XWindowAttributes& attributes, ShownWindow& shown)
{
    shown.width = attributes.width;
    shown.height = attributes.height;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image)
        return;
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Takes 8 bits per channel with red on top: 0xC01010 gives 192, 16, 16 and counts as
            // red.
            const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
            shown.black += r < 32 && g < 32 && b < 32;
            shown.red += r > 160 && g < 80 && b < 80;
        }
    XDestroyImage(image);
}

void search(Display* display, Window window, Atom pidAtom, unsigned long pid, std::vector<ShownWindow>& found)
{
    XWindowAttributes attributes{};
    if (belongsTo(display, window, pidAtom, pid) && XGetWindowAttributes(display, window, &attributes)
        && attributes.map_state == IsViewable) {
        ShownWindow shown;
        look(display, window, attributes, shown);
        found.push_back(shown);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
        search(display, children[i], pidAtom, pid, found);
    if (children)
        XFree(children);
}

} // namespace

std::vector<ShownWindow> windowsOfProcess(const std::string& displayName, long pid)
{
    std::vector<ShownWindow> found;
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return found;
    auto* previous = XSetErrorHandler(ignoreErrors);
    search(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WM_PID", False),
           static_cast<unsigned long>(pid), found);
    // Waits for outstanding errors while they are still ignored; afterwards they would reach the
    // restored handler.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found;
}

} // namespace kestrune::testing
