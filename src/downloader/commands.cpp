#include "downloader/commands.h"

namespace quarn::downloader {

void register_commands(framework::CommandBinder& /*binder*/) {}

}  // namespace quarn::downloader
