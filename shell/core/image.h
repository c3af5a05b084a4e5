#pragma once

// Image resources, as other groups (menu icons, tray icons) read them. Event-loop thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "shell/core/args.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace kelvo::shell::core {

// An image resource: its pixels as RGBA, four bytes a pixel, rows top to bottom, no padding.
struct Image {
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::uint8_t> rgba;
};

// The image `rid` of the calling web view; fails with "resource id <rid> not found" or
// "resource id <rid> is not an image".
Arg<std::shared_ptr<Image>> image_resource(CoreCall& call, std::uint64_t rid);

// A new pixbuf (a full reference, for the caller to release) holding a copy of the pixels.
GdkPixbuf* image_pixbuf(const Image& image);

}  // namespace kelvo::shell::core
