#pragma once
// How the page is drawn. With a GPU (a DRM render node this process may open) WebKit composites
// on it as usual. Without one, its GL runs in software (llvmpipe), where compositing costs far
// more than painting the page directly: compositing is left off, and WebKit is told so before
// its first context exists, so that its processes skip that set-up as well.
// DOROZE_COMPOSITING=on|off overrides the choice (to measure both ways).

#include <webkit2/webkit2.h>

namespace doroze::gtk {

// Decided once per process.
WebKitHardwareAccelerationPolicy page_acceleration_policy();

// Main thread, before the first web context is created.
void prepare_page_rendering();

}  // namespace doroze::gtk
