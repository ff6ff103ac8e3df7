# The Debian package (CPack): everything the install rules put under /usr. Its dependencies on libraries are
# computed from the installed binaries by dpkg-shlibdeps; only what the program loads by path at run time
# (Qt's plugins and helper process, HDF5's filter plugins, xdg-utils) is named here, since no linker sees it.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sondrix)
set(CPACK_PACKAGE_VERSION ${SONDRIX_DEBIAN_VERSION})
set(CPACK_PACKAGE_VENDOR "The Sondrix developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Browse, inspect and curate research measurement datasets")
# Debian shows the description in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
  "Sondrix is a desktop tool for scientists who work with the measurement
datasets of the Tamsel research-data platform. It shows the datasets of a
local mirror and of the platform's server in one list, follows data files
while an instrument is still writing them, and plots HDF5 and NetCDF4 data
interactively.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Sondrix developers")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own array library is no Debian package: dpkg-shlibdeps finds it in the package's own tree (the path is
# relative to the staging folder, where dpkg-shlibdeps runs).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${SONDRIX_PRIVATE_LIBDIR})
# Loaded by path: Qt's SVG plugins (the window icon, SVG images) and further image formats (TIFF, WebP). The web
# view's helper process comes with the web engine's own dependencies.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-image-formats-plugins")
# HDF5's compression filters (a file whose filter is missing fails only that dataset), the desktop's link
# registration and file opening, and a Secret Service for "Remember me".
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "xdg-utils, hdf5-filter-plugin, hdf5-filter-plugin-blosc-serial, hdf5-plugin-lzf, hdf5-filter-plugin-zfp-serial")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")

include(CPack)
