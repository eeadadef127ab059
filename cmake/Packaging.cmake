# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvetlor)
set(CPACK_PACKAGE_VENDOR "The Kvetlor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quiz for recognising eighteen legumes from photographs")
set(CPACK_PACKAGE_DESCRIPTION
  "Kvetlor is a small desktop quiz, in Czech, for learning to recognise eighteen plants of the
legume family (clovers and their relatives) from photographs, made for botany teachers and
their students. A beginner chooses each name from a list, an advanced student types it.
The photographs are read from the folder the program is started in; a sample set is
included and the menu entry starts the program on it.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# Installed with DESTDIR so that paths written at install time (the menu entry's working
# folder) name the final place, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(KVETLOR_MAINTAINER "The Kvetlor developers" CACHE STRING
  "Maintainer field of the Debian package, \"Name <address>\"")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KVETLOR_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(KVETLOR_HOMEPAGE_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KVETLOR_HOMEPAGE_URL}")
endif()
# Shared libraries (Qt 6, libjpeg, the C++ runtime) are found by dpkg-shlibdeps; the fonts
# that stand in for the windows' Times New Roman and Arial are loaded at run time, so name them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
