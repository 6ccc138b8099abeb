// ShownPixels.cpp: the screen's pixels through Xlib, and the pointer moved aside.
#include "ShownPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

wxImage ShownPixels(const wxRect& r)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return wxImage();
    XImage* shot = XGetImage(display, DefaultRootWindow(display), r.GetX(), r.GetY(),
                             static_cast<unsigned>(r.GetWidth()),
                             static_cast<unsigned>(r.GetHeight()), AllPlanes, ZPixmap);
    wxImage image;
    if (shot) {
        // Each colour's 8 bits from where its mask puts them.
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                shift++;
            }
            return static_cast<unsigned char>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
        };
        image.Create(r.GetWidth(), r.GetHeight());
        for (int y = 0; y < r.GetHeight(); y++)
            for (int x = 0; x < r.GetWidth(); x++) {
                const unsigned long p = XGetPixel(shot, x, y);
                image.SetRGB(x, y, channel(p, shot->red_mask), channel(p, shot->green_mask),
                             channel(p, shot->blue_mask));
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

void PointerToCorner()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const Window root = DefaultRootWindow(display);
    XWarpPointer(display, None, root, 0, 0, 0, 0, DisplayWidth(display, 0) - 1,
                 DisplayHeight(display, 0) - 1);
    XSync(display, False);
    XCloseDisplay(display);
}

std::string Difference(const wxImage& a, const wxImage& b)
{
    if (!a.IsOk() || !b.IsOk())
        return "no picture";
    if (a.GetSize() != b.GetSize())
        return "sizes differ";
    int count = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < a.GetHeight(); y++)
        for (int x = 0; x < a.GetWidth(); x++)
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y)) {
                if (count++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
    if (count == 0)
        return "";
    return std::to_string(count) + " pixels differ, first at (" + std::to_string(firstX) + ", " +
           std::to_string(firstY) + ")";
}
