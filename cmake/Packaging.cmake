# What `cmake --install` puts on a system, and the Debian package CPack
# makes of it (scripts/package). Include after the quorvel-audio target.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/Relocatable.cmake)

install(TARGETS quorvel-audio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian's places for the licence and the release history; the changelog
# carries the package's own version, so the two never disagree.
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake)

# More installed files need only their install() rule here: the package
# takes whatever `cmake --install` installs.

# The GNOME Shell extension that lists windows for the agent, in both forms
# (quorvel-windows@quorvel for GNOME 45 and later, the -legacy one for 42
# to 44): each shell loads only the form its version accepts.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/gnome-shell/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions)

set(CPACK_PACKAGE_NAME quorvel-audio)
set(CPACK_PACKAGE_VENDOR "quorvel")
set(CPACK_PACKAGE_CONTACT "quorvel-audio maintainers <audio@quorvel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line audio agent for desktop applications")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop application starts quorvel-audio as a child process to stream\n\
microphone or application audio as 16 kHz PCM, to learn which applications\n\
record from a microphone and which windows or tabs they show, to list audio\n\
devices, and to seal bytes under a key kept in the user's secret store.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(QUORVEL_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian @ONLY)
# gzip -n: no time stamp, so the package is reproducible.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz
  COMMAND gzip -9nkf ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quorvel-audio)
# Depends is computed by dpkg-shlibdeps from the libraries the binary links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Services the agent talks to at run time: the audio server, and a Secret
# Service for the vault (desktops bring their own: GNOME's keyring, KWallet).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")
include(CPack)
