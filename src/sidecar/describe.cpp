#include "commands/type_collection.hpp"

namespace doroze {

void describe_sidecar_types(TypeCollection& types) {
  types.placeholder("Sidecar", "sidecar");
  types.placeholder("ViewState", "sidecar");
  types.placeholder("SortDirection", "sidecar");
  types.placeholder("CoverData", "sidecar");
  types.placeholder("Annotation", "sidecar");
  types.placeholder("AnnotationKind", "sidecar");
  types.placeholder("TextAnchor", "sidecar");
}

}  // namespace doroze
