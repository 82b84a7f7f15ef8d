// The directory tree scan of one library folder.
#include "commands/tree.hpp"

#include "commands/groups.hpp"
#include "config/config.hpp"
#include "tree/scan.hpp"

namespace doroze {

void install_tree_commands(CommandRoutes& routes) {
  routes.add<commands::ScanDirectory>([](const commands::ScanDirectory& args,
                                         CommandContext& context) -> Result<std::vector<TreeNode>> {
    const std::string& path = args.path;
    const ManagedState& managed = context.state().managed;
    std::vector<std::string> enabled;
    {
      // The settings are only consulted: the walk itself runs without their lock, so a slow
      // disk never holds up the settings commands.
      auto config = managed.config->lock();
      if (!config) return std::move(config).take_error();
      enabled = effective_formats(**config, path);
    }
    return build_tree(path, *managed.registry, enabled);
  });
}

}  // namespace doroze
