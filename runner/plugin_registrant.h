#pragma once

#include "platform.h"

#include <vector>

namespace mivo::runner {

// The native plug-ins this host provides, in the order they are registered.
std::vector<PluginRegistration> nativePlugins();

} // namespace mivo::runner
