// A check of the frame watch, preloaded into a program only when the benchmark checks itself:
// it notes when the program hands each finished frame to the X server (Mesa's software
// rasteriser puts every frame into the window as one image) and writes the times, monotonic
// clock in nanoseconds, one per line, to the file named by FRAME_COUNT_FILE when the program ends.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
    constexpr int MOST_STAMPS = 1 << 20;   // over two hours of frames at 120 per second
    long long stamps[MOST_STAMPS];
    int stampCount = 0;

    void WriteStamps(void)
    {
        const char *path = std::getenv("FRAME_COUNT_FILE");
        FILE *file = path != nullptr ? std::fopen(path, "w") : nullptr;
        if (file == nullptr) return;
        for (int i = 0; i < stampCount; i++) std::fprintf(file, "%lld\n", stamps[i]);
        std::fclose(file);
    }

    void Stamp(void)
    {
        if (stampCount == 0) std::atexit(WriteStamps);
        if (stampCount == MOST_STAMPS) return;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        stamps[stampCount++] = (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
    }

    template <typename Function>
    Function Next(const char *name)
    {
        return (Function)dlsym(RTLD_NEXT, name);
    }
}

extern "C" Bool XShmPutImage(Display *display, Drawable drawable, GC gc, XImage *image, int sourceX,
                             int sourceY, int x, int y, unsigned int width, unsigned int height, Bool sendEvent)
{
    static const auto next = Next<decltype(&XShmPutImage)>("XShmPutImage");
    Stamp();
    return next(display, drawable, gc, image, sourceX, sourceY, x, y, width, height, sendEvent);
}

extern "C" int XPutImage(Display *display, Drawable drawable, GC gc, XImage *image, int sourceX, int sourceY,
                         int x, int y, unsigned int width, unsigned int height)
{
    static const auto next = Next<decltype(&XPutImage)>("XPutImage");
    Stamp();
    return next(display, drawable, gc, image, sourceX, sourceY, x, y, width, height);
}
