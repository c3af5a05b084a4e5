// libFuzzer target for the accelerator texts of menu items. Whatever is accepted must turn into a
// GTK accelerator that GTK reads back as the same key and modifiers; nothing may crash.

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "shell/core/accelerator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kelvo::fuzz::require;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = kelvo::shell::parse_accelerator(text);
    if (!parsed) {
        require(!parsed.error().empty());
        return 0;
    }
    require(!parsed->key.empty());
    const std::string gtk = kelvo::shell::gtk_accelerator_text(*parsed);
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(gtk.c_str(), &key, &modifiers);
    require(key != 0);
    require(((modifiers & GDK_CONTROL_MASK) != 0) ==
            ((parsed->modifiers & kelvo::shell::kModControl) != 0));
    require(((modifiers & GDK_SHIFT_MASK) != 0) ==
            ((parsed->modifiers & kelvo::shell::kModShift) != 0));
    require(((modifiers & GDK_MOD1_MASK) != 0) ==
            ((parsed->modifiers & kelvo::shell::kModAlt) != 0));
    require(((modifiers & GDK_SUPER_MASK) != 0) ==
            ((parsed->modifiers & kelvo::shell::kModSuper) != 0));
    return 0;
}
