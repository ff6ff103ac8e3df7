#pragma once

namespace sondrix::app {

// Adds the licences of the native libraries we ship (from the bundled assets) to the registry.
void registerNativeLibraryLicenses();

}  // namespace sondrix::app
