/*
 * Builds the JSON in which sizes, positions and monitors are answered; the scaling happens in
 * monitor_json, so size_json and position_json write their numbers as given.
 */
#include "shell/core/geometry.h"

namespace kelvo::shell::core {

using nlohmann::json;

json size_json(double width, double height) {
    return json{{"width", width}, {"height", height}};
}

json position_json(double x, double y) {
    return json{{"x", x}, {"y", y}};
}

json monitor_json(GdkMonitor* monitor) {
    if (monitor == nullptr) {
        return nullptr;
    }
    GdkRectangle area;
    GdkRectangle work;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    // With a scale of 2, a logical area of 1920x1080 at x 1920 is answered as 3840x2160 at x 3840.
    const double scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return json{
        {"name", model != nullptr ? json(model) : json(nullptr)},
        {"position", position_json(area.x * scale, area.y * scale)},
        {"size", size_json(area.width * scale, area.height * scale)},
        {"work_area",
         {{"position", position_json(work.x * scale, work.y * scale)},
          {"size", size_json(work.width * scale, work.height * scale)}}},
        {"scale_factor", scale},
    };
}

// Index 0 gives null when the display has no monitor, which monitor_json passes on as a JSON null.
GdkMonitor* primary_monitor(GdkDisplay* display) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

}  // namespace kelvo::shell::core
