/* A stand-in for a game port built on SDL2, for the tests of the window watch:
 * it makes its windows as SDL2 games do, and writes down what it sees of them.
 *
 *   KESTRUNE_SDL_RECORD   file to add lines to, one for each thing seen:
 *                           window ID ROLE     a window made (first, main, late)
 *                           mapped ID          mapped by the window manager
 *                           withdrawn ID       withdrawn by the game
 *                           state ID maximized=0|1 fullscreen=0|1
 *                           focus ID           it got the input focus
 *                           place ID X Y W H   where it is on the screen (its
 *                                              inside, without the manager's
 *                                              frame) each time that changed
 *   KESTRUNE_SDL_WINDOWS  how the windows come:
 *                           replace     a first window, withdrawn and destroyed
 *                                       once it is maximized or full screen
 *                                       (or after two seconds), then the main
 *                                       one
 *                           again       the first window withdrawn and mapped
 *                                       again: it is the main one too
 *                           startup     a small window of a fixed size first,
 *                                       with what a GTK window carries (as the
 *                                       ports' startup windows are), until it
 *                                       has the focus (or for two seconds),
 *                                       then the main one
 *                           dialog      a dialog (_NET_WM_WINDOW_TYPE_DIALOG)
 *                                       first, until it has the focus (or for
 *                                       two seconds), then the main one
 *                           transient   as dialog, with a window for another
 *                                       one (WM_TRANSIENT_FOR) first
 *                           fullscreen  as replace, then the game makes its
 *                                       main window full screen itself
 *   KESTRUNE_SDL_SIZE     fixed: every window of the game has a fixed size
 *                         (not resizable, its smallest and largest size the
 *                         same), as a port's window in windowed mode; the main
 *                         one 640 x 480. They ask for the screen's top left
 *                         corner, so that what puts one in the middle is the
 *                         watch, not SDL. Otherwise they are resizable.
 *   KESTRUNE_SDL_SECONDS  end after this many seconds (60 when not set)
 *
 * SIGUSR1: the main window is withdrawn and mapped again, then one more window
 * (late) is made and mapped. */

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* recordFile;
static volatile sig_atomic_t remapAsked;

static void onUsr1(int signal)
{
    (void)signal;
    remapAsked = 1;
}

static void record(const char* format, ...)
{
    if (!recordFile)
        return;
    FILE* f = fopen(recordFile, "a");
    if (!f)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(f, format, args);
    va_end(args);
    fputc('\n', f);
    fclose(f);
}

static Display* display;

/* A window destroyed while its news is still on the way. */
static int ignoreErrors(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    return 0;
}

static Window xWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    display = info.info.x11.display;
    return info.info.x11.window;
}

static int fixedSize; /* KESTRUNE_SDL_SIZE=fixed */

static SDL_Window* makeWindow(const char* role, int width, int height, Uint32 flags)
{
    const int place = fixedSize ? 0 : (int)SDL_WINDOWPOS_UNDEFINED;
    SDL_Window* window = SDL_CreateWindow(role, place, place, width, height, flags | SDL_WINDOW_HIDDEN);
    if (!window) {
        fprintf(stderr, "sdl_standin: %s\n", SDL_GetError());
        exit(1);
    }
    record("window %lu %s", (unsigned long)xWindow(window), role);
    return window;
}

static void makeDialog(SDL_Window* window)
{
    Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, xWindow(window), type, XA_ATOM, 32, PropModeReplace, (unsigned char*)&dialog, 1);
    XFlush(display);
}

/* A window for the whole of the game's windows (ICCCM: transient for the root). */
static void makeTransient(SDL_Window* window)
{
    XSetTransientForHint(display, xWindow(window), DefaultRootWindow(display));
    XFlush(display);
}

/* What GTK 3 puts on each of its windows when it makes it, whatever its theme. */
static void markAsGtk(SDL_Window* window)
{
    Atom variant = XInternAtom(display, "_GTK_THEME_VARIANT", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, xWindow(window), variant, utf8, 8, PropModeReplace, (const unsigned char*)"", 0);
    XFlush(display);
}

/* Where the window is on the screen, recorded when that changed. */
static void recordPlace(Window w)
{
    static Window last;
    static int lastX, lastY;
    static unsigned lastWidth, lastHeight;
    Window root = 0, child = 0;
    int x = 0, y = 0, localX = 0, localY = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, w, &root, &localX, &localY, &width, &height, &border, &depth)
        || !XTranslateCoordinates(display, w, root, 0, 0, &x, &y, &child))
        return;
    if (w == last && x == lastX && y == lastY && width == lastWidth && height == lastHeight)
        return;
    last = w;
    lastX = x;
    lastY = y;
    lastWidth = width;
    lastHeight = height;
    record("place %lu %d %d %u %u", (unsigned long)w, x, y, width, height);
}

/* What the window manager has made of a window's state; true when it is
 * maximized or full screen. */
static int recordState(Window w)
{
    Atom netWmState = XInternAtom(display, "_NET_WM_STATE", False);
    Atom vert = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    Atom horz = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    int maxVert = 0, maxHorz = 0, fullScreen = 0;
    if (XGetWindowProperty(display, w, netWmState, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32) {
        const unsigned long* atoms = (const unsigned long*)data;
        for (unsigned long i = 0; i < count; ++i) {
            maxVert |= atoms[i] == vert;
            maxHorz |= atoms[i] == horz;
            fullScreen |= atoms[i] == full;
        }
    }
    if (data)
        XFree(data);
    record("state %lu maximized=%d fullscreen=%d", (unsigned long)w, maxVert && maxHorz, fullScreen);
    return (maxVert && maxHorz) || fullScreen;
}

int main(void)
{
    recordFile = getenv("KESTRUNE_SDL_RECORD");
    const char* mode = getenv("KESTRUNE_SDL_WINDOWS");
    if (!mode)
        mode = "replace";
    const char* secondsText = getenv("KESTRUNE_SDL_SECONDS");
    const Uint32 seconds = secondsText && atoi(secondsText) > 0 ? (Uint32)atoi(secondsText) : 60;
    signal(SIGUSR1, onUsr1);

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "sdl_standin: %s\n", SDL_GetError());
        return 1;
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    XSetErrorHandler(ignoreErrors);

    const int startup = strcmp(mode, "startup") == 0;
    const int transient = strcmp(mode, "transient") == 0;
    const int dialog = strcmp(mode, "dialog") == 0 || transient;
    const int again = strcmp(mode, "again") == 0;
    const int fullscreen = strcmp(mode, "fullscreen") == 0;
    const char* size = getenv("KESTRUNE_SDL_SIZE");
    fixedSize = size && strcmp(size, "fixed") == 0;
    const Uint32 resizable = fixedSize ? 0 : SDL_WINDOW_RESIZABLE;
    SDL_Window* first = makeWindow("first", startup ? 320 : 640, startup ? 200 : 480, startup ? 0 : resizable);
    const Window firstId = xWindow(first);
    if (transient)
        makeTransient(first);
    else if (dialog)
        makeDialog(first);
    if (startup)
        markAsGtk(first);
    SDL_ShowWindow(first);

    SDL_Window* mainWindow = NULL;
    SDL_Window* late = NULL;
    int firstSeenTo = 0;
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 100)) {
            if (event.type == SDL_QUIT)
                break;
            if (event.type == SDL_SYSWMEVENT && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
                const XEvent* x = &event.syswm.msg->msg.x11.event;
                if (x->type == MapNotify) {
                    record("mapped %lu", (unsigned long)x->xmap.window);
                    recordPlace(x->xmap.window);
                } else if (x->type == ConfigureNotify) {
                    recordPlace(x->xconfigure.window);
                } else if (x->type == FocusIn && x->xfocus.mode == NotifyNormal) {
                    record("focus %lu", (unsigned long)x->xfocus.window);
                    firstSeenTo |= (startup || dialog) && x->xfocus.window == firstId;
                } else if (x->type == PropertyNotify
                           && x->xproperty.atom == XInternAtom(display, "_NET_WM_STATE", False)) {
                    firstSeenTo |= recordState(x->xproperty.window) && x->xproperty.window == firstId;
                }
            }
        }
        if (SDL_GetTicks() - start > seconds * 1000)
            break;

        /* The renderer starts: the first window makes way for the main one. */
        if (!mainWindow && (firstSeenTo || SDL_GetTicks() - start > 2000)) {
            SDL_HideWindow(first);
            record("withdrawn %lu", (unsigned long)firstId);
            if (again) {
                mainWindow = first;
                record("window %lu main", (unsigned long)firstId);
            } else {
                SDL_DestroyWindow(first);
                mainWindow = makeWindow("main", 640, 480, resizable);
            }
            SDL_ShowWindow(mainWindow);
            if (fullscreen)
                SDL_SetWindowFullscreen(mainWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        if (remapAsked && mainWindow && !late) {
            remapAsked = 0;
            SDL_HideWindow(mainWindow);
            record("withdrawn %lu", (unsigned long)xWindow(mainWindow));
            SDL_ShowWindow(mainWindow);
            late = makeWindow("late", 400, 300, resizable);
            SDL_ShowWindow(late);
        }
    }
    SDL_Quit();
    return 0;
}
