#include "commands/type_collection.hpp"

namespace doroze {

void describe_config_types(TypeCollection& types) {
  types.placeholder("DorozeConfig", "config");
  types.placeholder("DirectoryConfig", "config");
  types.placeholder("FormatDefaults", "config");
  types.placeholder("AppearanceConfig", "config");
  types.placeholder("LayoutConfig", "config");
  types.placeholder("IslandPosition", "config");
  types.placeholder("SidebarSections", "config");
  types.placeholder("ClaudeDocsInfo", "config");
  types.placeholder("ClaudeProjectMemory", "config");
}

}  // namespace doroze
