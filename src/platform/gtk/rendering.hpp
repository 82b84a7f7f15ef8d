#pragma once
// How the page is drawn. With a GPU (a DRM render node this process may open) WebKit composites
// on it as usual. Without one, its GL runs in software (llvmpipe), where compositing costs far
// more than painting the page directly: compositing is left off, and WebKit is told so before
// its first context exists, so that its processes skip that set-up as well.
// Under automation compositing stays on: WebKitWebDriver's screenshots are taken from the
// composited layers. DOROZE_COMPOSITING=on|off overrides the choice (to measure both ways).

#include <webkit2/webkit2.h>

namespace doroze::gtk {

// Decides how the views draw (their "hardware-acceleration-policy"). Once per process, on the
// main thread, before any other thread and before the first web context.
WebKitHardwareAccelerationPolicy prepare_page_rendering(bool automation);

}  // namespace doroze::gtk
