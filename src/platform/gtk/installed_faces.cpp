#include "platform/gtk/installed_faces.hpp"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace doroze::gtk {
namespace {

struct FontStack {
  std::string_view property;  // the custom property of the page's root style
  std::string_view face;
  std::string_view generic;
};

// The stacks of the page's root style (ui/src/app.css) whose face only the system can provide. The
// display face is left as it is: the page loads it from the web-font service when the system has
// none.
constexpr FontStack kStacks[] = {
    {"--font-serif", "Newsreader", "serif"},
    {"--font-sans", "Inter", "sans-serif"},
    {"--font-mono", "JetBrains Mono", "monospace"},
};

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetFree {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

}  // namespace

bool face_installed(std::string_view family) {
  const std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  const std::string name(family);
  if (!pattern || name.empty() ||
      !FcPatternAddString(pattern.get(), FC_FAMILY,
                          reinterpret_cast<const FcChar8*>(name.c_str()))) {
    return false;
  }
  const std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  const std::unique_ptr<FcFontSet, FontSetFree> fonts(
      FcFontList(nullptr, pattern.get(), objects.get()));
  return fonts && fonts->nfont > 0;
}

std::string stacks_without_missing_faces() {
  std::string rules;
  for (const auto& stack : kStacks) {
    if (face_installed(stack.face)) continue;
    rules += std::string(stack.property) + ": " + std::string(stack.generic) + " !important; ";
  }
  return rules.empty() ? rules : ":root { " + rules + "}";
}

}  // namespace doroze::gtk
