#pragma once
// Private to the factory: the backend of the system the program was built
// for (x11/ or win32/, chosen by the build) supplies these two.
#include "platform/platform.hpp"

namespace corvane {

Platform makeNativePlatform(const PlatformOptions& options);
void setNativeDisplayLossHandler(void (*end)());

}  // namespace corvane
