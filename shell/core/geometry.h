#pragma once

// Window and monitor geometry as the core commands answer it: physical pixels, that is GTK's
// logical pixels times the scale factor. Event-loop thread only.

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

namespace kelvo::shell::core {

nlohmann::json size_json(double width, double height);
nlohmann::json position_json(double x, double y);

// {"name","position","size","work_area":{"position","size"},"scale_factor"}; null for null.
nlohmann::json monitor_json(GdkMonitor* monitor);

// The display's primary monitor, or its first when none is marked primary; null without any.
GdkMonitor* primary_monitor(GdkDisplay* display);

}  // namespace kelvo::shell::core
