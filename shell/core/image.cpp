/*
 * Makes images from raw pixels, encoded bytes or files, and lets pages refer to them by resource
 * id. Raw pixels are checked and stored at once. Encoded data is decoded on a separate thread, and
 * the result is posted back to the event loop, where it joins the window's resources. Both
 * decoders end in from_pixbuf, which copies the pixels into rows of four bytes per pixel without
 * padding. Later calls find the image again through image_resource, and image_pixbuf turns it back
 * into a GdkPixbuf.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "shell/app.h"
#include "shell/event_loop.h"
#include "shell/window.h"

#include "shell/core/args.h"
#include "shell/core/geometry.h"
#include "shell/core/image.h"
#include "shell/core/resources.h"
#include "shell/glib_ptr.h"

namespace kelvo::shell::core {

namespace {

using nlohmann::json;

// Larger images are refused: a page could otherwise make the shell hold gigabytes.
constexpr std::uint64_t kMaxSide = 16384;
// That is 67108864 pixels, or 256 MiB at four bytes each. 8192x8192 just fits; 16384x16384 does
// not, although each side is within kMaxSide.
constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;

// Borrows the pixbuf and copies from it, so the caller may release it as soon as this returns.
Arg<std::shared_ptr<Image>> from_pixbuf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    // The copy loop below reads one byte per sample and three or four samples per pixel; any other
    // layout would be misread.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4) ||
        width <= 0 || height <= 0) {
        return std::unexpected(std::string("image: this pixel format is not supported"));
    }
    // Both factors are widened first, because the product of two ints could overflow. The test
    // stands before the resize, so an oversized image is not allocated a second time.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels) {
        return std::unexpected(std::string("image: the image is too large"));
    }
    auto image = std::make_shared<Image>();
    image->width = static_cast<std::uint32_t>(width);
    image->height = static_cast<std::uint32_t>(height);
    image->rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // Rows of a pixbuf may end in padding, so they are stepped by stride and not by width times
    // channels: five RGB pixels take 15 bytes, but the next row may start at 16.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    std::uint8_t* out = image->rgba.data();
    for (int y = 0; y < height; ++y) {
        const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            // A source without alpha gets 255, fully opaque, as its fourth byte.
            const guint8* p = row + static_cast<std::ptrdiff_t>(x) * channels;
            *out++ = p[0];
            *out++ = p[1];
            *out++ = p[2];
            *out++ = channels == 4 ? p[3] : 255;
        }
    }
    return image;
}

// Passes an error on unchanged; otherwise stores the image for the calling window and answers its
// new id.
Reply keep(CoreCall& call, Arg<std::shared_ptr<Image>> image) {
    if (!image) {
        return std::unexpected(image.error());
    }
    return json(resources_of(call.app, call.window).add(&call.window, std::move(*image)));
}

Reply make_new(CoreCall& call) {
    auto width = count_arg(call, "width", kMaxSide);
    if (!width) {
        return std::unexpected(width.error());
    }
    auto height = count_arg(call, "height", kMaxSide);
    if (!height) {
        return std::unexpected(height.error());
    }
    auto rgba = bytes_arg(call, "rgba");
    if (!rgba) {
        return std::unexpected(rgba.error());
    }
    // count_arg lets 0 through, so empty images are stopped here.
    if (*width == 0 || *height == 0) {
        return std::unexpected(std::string("image: width and height must be at least 1"));
    }
    // Both sides are at most 16384, so the product stays within 2^28 and cannot overflow.
    if (*width * *height > kMaxPixels) {
        return std::unexpected(std::string("image: the image is too large"));
    }
    // The length must match exactly: 2x3 pixels need 24 bytes, neither more nor fewer.
    if (rgba->size() != *width * *height * 4) {
        return std::unexpected("image: " + std::to_string(*width) + "x" + std::to_string(*height) +
                               " RGBA needs " + std::to_string(*width * *height * 4) +
                               " bytes, got " + std::to_string(rgba->size()));
    }
    auto image = std::make_shared<Image>(Image{
        static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height), std::move(*rgba)});
    return keep(call, std::move(image));
}

// Decodes on a thread of its own, so that a large file never stalls the windows, and keeps the
// image for the calling web view back on the event loop.
Reply decode_off_loop(CoreCall& call, std::function<Arg<std::shared_ptr<Image>>()> decode) {
    // Taken before the thread starts, because `call` must not be used once this function has
    // returned; the thread gets copies of what it needs.
    std::shared_ptr<Resolver> resolver = call.defer();
    App* app = &call.app;
    // A weak reference, so that a running decode does not keep a closed window alive.
    std::weak_ptr<Window> owner = call.window.weak_from_this();
    std::thread([resolver, app, owner, decode = std::move(decode)]() mutable {
        // Starts out as a failure, so a decoder that throws leaves an error to answer with. The
        // catch is needed as well: an exception leaving a thread's function would end the whole
        // process.
        Arg<std::shared_ptr<Image>> image = std::unexpected(std::string("image: decoding failed"));
        try {
            image = decode();
        } catch (...) {
            // Answered below with the failure.
        }
        // Failures are answered straight from this thread, which the resolver allows; just the
        // successful result has to go through the loop.
        if (!image) {
            resolver->answer(std::unexpected(image.error()));
            return;
        }
        // When the loop has ended the job is dropped, and with it the resolver, which rejects.
        post_to_event_loop([resolver, app, owner, image = std::move(*image)]() mutable {
            // The window may have closed while the decoding ran. Locking also holds it in place
            // until the image has been added.
            auto window = owner.lock();
            if (!window || window->closed()) {
                resolver->answer(std::unexpected(std::string("window closed")));
                return;
            }
            resolver->answer(json(resources_of(*app, *window).add(window.get(), std::move(image))));
        });
    }).detach();
    // Ignored, since the call was deferred above.
    return json(nullptr);
}

Arg<std::shared_ptr<Image>> decode_bytes(const std::vector<std::uint8_t>& bytes) {
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    GErrorPtr error;
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), error.out()) != FALSE;
    // The loader must be closed in every case, or it complains when it is freed.
    GErrorPtr close_error;
    // Closing can fail even after a successful write, for instance when the data ends too early,
    // so both results count.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), close_error.out()) != FALSE;
    if (!written || !closed) {
        // The write error is preferred, as it came first and names the cause.
        const GError* e = !written ? error.get() : close_error.get();
        return std::unexpected("image: " +
                               std::string(e != nullptr ? e->message : "the bytes are no image"));
    }
    // The loader owns this pixbuf, so it is not released here, and its pixels must be copied
    // before the loader goes at the end of the function.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (pixbuf == nullptr) {
        return std::unexpected(std::string("image: the bytes are no image"));
    }
    return from_pixbuf(pixbuf);
}

Arg<std::shared_ptr<Image>> decode_file(const std::string& path) {
    GErrorPtr error;
    // Unlike the loader's pixbuf, this one belongs to the caller, hence the adopting pointer.
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.c_str(), error.out()));
    if (!pixbuf) {
        return std::unexpected("image: " +
                               std::string(error ? error.get()->message : "cannot be read"));
    }
    return from_pixbuf(pixbuf.get());
}

Reply from_bytes(CoreCall& call) {
    auto bytes = bytes_arg(call, "bytes");
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    // The bytes are moved into the job because it outlives this call.
    return decode_off_loop(call, [bytes = std::move(*bytes)] { return decode_bytes(bytes); });
}

Reply from_path(CoreCall& call) {
    auto path = text_arg(call, "path");
    if (!path) {
        return std::unexpected(path.error());
    }
    return decode_off_loop(call, [path = std::move(*path)] { return decode_file(path); });
}

Arg<std::shared_ptr<Image>> image_of(CoreCall& call) {
    auto rid = rid_arg(call);
    if (!rid) {
        return std::unexpected(rid.error());
    }
    return image_resource(call, *rid);
}

Reply rgba(CoreCall& call) {
    auto image = image_of(call);
    if (!image) {
        return std::unexpected(image.error());
    }
    // Answers a JSON array with one number per byte, so a 2x1 image gives eight numbers.
    return json((*image)->rgba);
}

Reply size(CoreCall& call) {
    auto image = image_of(call);
    if (!image) {
        return std::unexpected(image.error());
    }
    return size_json((*image)->width, (*image)->height);
}

constexpr CoreHandlerEntry kHandlers[] = {
    {"new", make_new}, {"from_bytes", from_bytes}, {"from_path", from_path}, {"rgba", rgba},
    {"size", size},
};

}  // namespace

// `wrong_type` separates an id that belongs to another kind of resource from one that is not
// there, and each gets its own text.
Arg<std::shared_ptr<Image>> image_resource(CoreCall& call, std::uint64_t rid) {
    bool wrong_type = false;
    auto image = resources_of(call.app, call.window).get<Image>(&call.window, rid, &wrong_type);
    if (!image) {
        return std::unexpected("resource id " + std::to_string(rid) +
                               (wrong_type ? " is not an image" : " not found"));
    }
    return image;
}

// g_bytes_new copies the pixels, so the result does not depend on `image` staying alive. The row
// length is width times four, matching the unpadded layout: 400 bytes for a width of 100. The
// caller owns the returned pixbuf.
GdkPixbuf* image_pixbuf(const Image& image) {
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width) * 4);
    // Drops just this function's reference; the pixbuf holds its own.
    g_bytes_unref(bytes);
    return pixbuf;
}

std::span<const CoreHandlerEntry> image_handlers() {
    return kHandlers;
}

}  // namespace kelvo::shell::core
