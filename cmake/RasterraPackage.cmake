# `make package`: a Debian package of everything `make install` installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rasterra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Rasterra developers")
set(CPACK_PACKAGE_CONTACT "The Rasterra developers <maintainers@rasterra.invalid>"
    CACHE STRING "Maintainer of the Debian package, \"Name <address>\"")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch image converter")
set(CPACK_PACKAGE_DESCRIPTION
    "Rasterra converts many images at once. It reads TIFF and fax files, JPEG, PNG,
BMP, PCX, Targa, icons and cursors, the portable pixmap family and JPEG 2000,
and writes BMP, JPEG, PNG, TIFF, GIF, PCX or Targa, optionally resized with one
of twelve filters, flipped, rotated and watermarked with an image or text.
.
The package holds the desktop program rasterra and the command-line tool
rasterra-cli, which runs the same conversions without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The first packaging of each upstream version; packaging/debian/changelog
# names the same version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages come from the shared libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Text watermarks need at least one font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
include(CPack)
