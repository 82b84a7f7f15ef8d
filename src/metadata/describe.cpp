#include "commands/type_collection.hpp"

namespace doroze {

void describe_metadata_types(TypeCollection& types) {
  types.placeholder("TreeNode", "metadata");
  types.placeholder("LibraryEntry", "metadata");
  types.placeholder("FileMetadata", "metadata");
}

}  // namespace doroze
