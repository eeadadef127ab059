# The Debian package: `cpack -G DEB` in the build folder.

# Debian's hardening flags, as dpkg-buildflags gives them for a package (fortify, stack
# protector, relro, bindnow), on everything we build; the build type still chooses the
# optimisation and debug info. Every target links the warning set, so it carries them. Not
# with sanitizers, which bring run-time checks of their own, nor without optimisation, which
# fortify needs.
if(KVETLOR_SANITIZE)
  set(hardening_default OFF)
else()
  set(hardening_default ON)
endif()
option(KVETLOR_HARDENING "Build with Debian's hardening flags from dpkg-buildflags"
  ${hardening_default})
if(KVETLOR_HARDENING)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O.*)$")
    set(hardening_${kind} ${flags})
  endforeach()
  target_compile_options(kvetlor_warnings INTERFACE
    "$<$<NOT:$<CONFIG:Debug>>:${hardening_CPPFLAGS};${hardening_CXXFLAGS}>")
  target_link_options(kvetlor_warnings INTERFACE ${hardening_LDFLAGS})
endif()
add_feature_info(Hardening KVETLOR_HARDENING "Debian's hardening flags from dpkg-buildflags")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvetlor)
set(CPACK_PACKAGE_VENDOR "The Kvetlor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quiz for recognising eighteen legumes from photographs")
# Wrapped within Debian's 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "Kvetlor is a small desktop quiz, in Czech, for learning to recognise
eighteen plants of the legume family (clovers and their relatives) from
photographs, made for botany teachers and their students. A beginner
chooses each name from a list, an advanced student types it.
The photographs are read from a picture folder that teachers can fill with
their own; a sample set is included and the menu entry starts the program
on it.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# Installed with DESTDIR so that paths written at install time (the menu entry's working
# folder) name the final place, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(maintainer "Kvetlor developers <debian@kvetlor.cz>")
set(KVETLOR_MAINTAINER "${maintainer}" CACHE STRING
  "Maintainer field of the Debian package and its changelog, \"Name <address>\"")
# Build folders configured before the default had an address still hold the bare name.
if(KVETLOR_MAINTAINER STREQUAL "The Kvetlor developers")
  set_property(CACHE KVETLOR_MAINTAINER PROPERTY VALUE "${maintainer}")
endif()
if(NOT KVETLOR_MAINTAINER MATCHES "^[^<>]+ <[^<> ]+@[^<> ]+>$")
  message(FATAL_ERROR "KVETLOR_MAINTAINER is \"${KVETLOR_MAINTAINER}\"; Debian wants "
    "\"Name <address>\": configure with -DKVETLOR_MAINTAINER=\"Name <address>\"")
endif()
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
# A proportional sans face too: without one, fontconfig's sans-serif on a minimal install is
# Liberation Mono, and message boxes and the folder chooser would be set in a typewriter face.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-dejavu-core")
# Qt's own texts in the user's language (context menus, the file dialog), and Qt's Wayland
# platform, without which a GNOME session runs the program through XWayland; the quiz runs
# without either.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(GNUInstallDirs)
# The package's changelog, in Debian's format. The package is made by the project's own build,
# so it is a native one: its version has no Debian revision and the changelog is changelog.gz.
# The date is the release's, as in the metainfo.
configure_file(${PROJECT_SOURCE_DIR}/data/debian-changelog.in
  ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
kvetlor_gzip(${PROJECT_BINARY_DIR}/debian/changelog deb_changelog)
install(FILES ${deb_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
