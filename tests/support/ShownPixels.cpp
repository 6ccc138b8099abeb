// ShownPixels.cpp: the screen's pixels through Xlib, and the pointer moved aside.
#include "ShownPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Reads pixels back from the X server and moves the pointer out of the way, with each function
// opening its own display connection and closing it before it returns. A grab goes from the root
// window into an XImage, and from there pixel by pixel into a wxImage. Without a connection, the
// first returns an empty image and the second does nothing.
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
            // Shifting the mask down to bit 0 gives both the shift and the channel's maximum:
            // 0xf800 ends as shift 11 and mask 31, so a full 31 scales to 31 * 255 / 31 = 255. A
            // zero mask skips the loop and gives 0, divided by 1.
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
    // Xlib only queues the warp; XSync returns once the server has processed it.
    XSync(display, False);
    XCloseDisplay(display);
}
