// The directory tree scan of one library folder.
#include "commands/groups.hpp"
#include "config/config.hpp"
#include "tree/scan.hpp"

namespace doroze {

void install_tree_commands(CommandRoutes& routes) {
  routes.add("scan_directory", [](CommandCall& call) -> Reply {
    const std::string& path = call.text(0);
    const ManagedState& managed = call.state().managed;
    std::vector<std::string> enabled;
    {
      // The settings are only consulted: the walk itself runs without their lock, so a slow
      // disk never holds up the settings commands.
      auto config = managed.config->lock();
      if (!config) return std::move(config).take_error();
      enabled = effective_formats(**config, path);
    }
    auto nodes = build_tree(path, *managed.registry, enabled);
    if (!nodes) return std::move(nodes).take_error();
    Json out = Json::array();
    for (const TreeNode& node : *nodes) out.push_back(tree_node_json(node));
    return out;
  });
}

}  // namespace doroze
