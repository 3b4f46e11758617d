/*
 * Forwards both calls unchanged to the platform layer, keeping no state.
 */
#include "shell/browser.h"

#include "platform/process.h"

namespace shell {

std::string edgePath() { return platform::browserPath(); }

void openPath(const std::string& target) { platform::openWithDefault(target); }

}  // namespace shell
