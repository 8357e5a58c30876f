// Watches an X display from outside the programs on it and prints, one line each, when every
// top-level window appears and each time its contents change, stamped with the monotonic clock
// (the same clock a driver reads when it starts a program). A program that draws a frame puts
// it into its window at once, so a change is a frame shown; the programs themselves are not
// touched, linked against or preloaded.
//
//     created <ns> <window> <x> <y>        (x, y in its parent)
//     owner <ns> <window> <process id>      at the window's first change; 0 for none
//     changed <ns> <window>                 every change
//     drawn <ns> <window>                   the first change that left something drawn
//     moved <ns> <window> <x> <y>           a window moved, resized or restacked in its parent (x, y
//                                           there); with --inner, a move of a window inside another
//                                           changes it and all inside it without a frame
//
// A window's first change is its mapping, which shows the fresh window's blank (all-zero)
// contents; its first frame is the first change after which anything else shows. The first
// line is "ready <ns>": from then on every new window is watched.
//
// With --inner, the windows inside the top-level ones are watched too, each on its own lines:
// a desktop that draws programs' windows inside a window of its own (Wine's virtual desktop)
// has one top-level window, which changes with every frame of every program in it and with
// every move of a window across it; a program's own frames show only in its own window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace
{
    long long MonotonicNanoseconds(void)
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
    }

    // The process id the window's owner put on it; 0 while it has put none there yet.
    long WindowProcess(Display *display, Window window)
    {
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        long pid = 0;
        if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success && data != nullptr)
        {
            if (type == XA_CARDINAL && format == 32 && count == 1) pid = *(long *)data;
            XFree(data);
        }
        return pid;
    }

    // Whether anything but the fresh window's zeros shows in it. Read only until it first does.
    bool HasDrawing(Display *display, Window window)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes)) return false;
        XImage *image = XGetImage(display, window, 0, 0, (unsigned)attributes.width,
                                  (unsigned)attributes.height, AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        bool drawn = false;
        for (int y = 0; y < image->height && !drawn; y++)
            for (int x = 0; x < image->width && !drawn; x++) drawn = XGetPixel(image, x, y) != 0;
        XDestroyImage(image);
        return drawn;
    }

    // A window that is gone before a request about it arrives is no fault of the watch.
    int IgnoreVanishedWindows(Display *, XErrorEvent *)
    {
        return 0;
    }

    struct Watched
    {
        Damage damage;
        bool owned;
        bool drawn;
    };
}

namespace
{
    // Watches a window just created, and with `inner` every window inside it, now and later. The
    // X server hands out the ids of destroyed windows again, and a window destroyed inside another
    // that is not watched goes unseen: a new window replaces whatever was known by its id.
    void Watch(Display *display, Window window, bool inner, std::map<Window, Watched> &watched, long long now)
    {
        watched[window] = { XDamageCreate(display, window, XDamageReportNonEmpty), false, false };
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes))
            std::printf("created %lld %lu %d %d\n", now, window, attributes.x, attributes.y);
        else
            std::printf("created %lld %lu\n", now, window);    // gone already
        if (!inner) return;
        // Asked for before the children are listed, so none created in between goes unseen.
        XSelectInput(display, window, SubstructureNotifyMask);
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
        for (unsigned int k = 0; k < count; k++)
        {
            if (!watched.count(children[k])) Watch(display, children[k], inner, watched, now);   // not seen created yet
        }
        if (children) XFree(children);
    }
}

int main(int argc, char **argv)
{
    const bool inner = argc == 2 && std::string(argv[1]) == "--inner";
    if (argc > 2 || (argc == 2 && !inner))
    {
        std::fprintf(stderr, "usage: frame_watch [--inner]\n");
        return 2;
    }

    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "frame_watch: cannot open the display named by DISPLAY\n");
        return 1;
    }
    int damageEventBase = 0, damageErrorBase = 0;
    if (!XDamageQueryExtension(display, &damageEventBase, &damageErrorBase))
    {
        std::fprintf(stderr, "frame_watch: the X server has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(IgnoreVanishedWindows);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready %lld\n", MonotonicNanoseconds());

    std::map<Window, Watched> watched;
    for (;;)
    {
        XEvent event;
        XNextEvent(display, &event);
        const long long now = MonotonicNanoseconds();

        // Only whether a window changed matters: one report when it goes from unchanged to
        // changed, and the next only after the change has been taken off again, which this loop
        // does at once, well within the 8 ms until the next frame.
        if (event.type == CreateNotify &&
            (event.xcreatewindow.parent == DefaultRootWindow(display) || watched.count(event.xcreatewindow.parent)))
        {
            Watch(display, event.xcreatewindow.window, inner, watched, now);
        }
        else if (event.type == ConfigureNotify && watched.count(event.xconfigure.window))
        {
            std::printf("moved %lld %lu %d %d\n", now, event.xconfigure.window, event.xconfigure.x, event.xconfigure.y);
        }
        else if (event.type == DestroyNotify)
        {
            watched.erase(event.xdestroywindow.window);
        }
        else if (event.type == damageEventBase + XDamageNotify)
        {
            const XDamageNotifyEvent *change = (const XDamageNotifyEvent *)&event;
            XDamageSubtract(display, change->damage, None, None);
            auto found = watched.find(change->drawable);
            if (found == watched.end()) continue;
            Watched &window = found->second;
            if (!window.owned)
            {
                window.owned = true;
                std::printf("owner %lld %lu %ld\n", now, change->drawable, WindowProcess(display, change->drawable));
            }
            std::printf("changed %lld %lu\n", now, change->drawable);
            if (!window.drawn && HasDrawing(display, change->drawable))
            {
                window.drawn = true;
                std::printf("drawn %lld %lu\n", now, change->drawable);
            }
        }
    }
}
