# QUORVEL_RELOCATABLE: a quorvel-audio an owner application can carry inside
# (included by Packaging.cmake, once the quorvel-audio target exists)
# its own bundle. The C++ runtime and speexdsp are linked in, so the binary
# runs whatever libstdc++ or speexdsp a distribution ships; PipeWire, GLib,
# libsecret, X11 and OpenSSL stay shared, since they talk to services of the
# running desktop (PipeWire loads its plugins from the system) and get
# their security fixes from it.
option(QUORVEL_RELOCATABLE "Link libstdc++, libgcc and speexdsp statically, for bundling" OFF)

if(QUORVEL_RELOCATABLE)
  find_library(SPEEXDSP_STATIC_LIBRARY libspeexdsp.a REQUIRED)
  # Every user of PkgConfig::SPEEXDSP (the agent, its tests) gets the archive.
  set_property(TARGET PkgConfig::SPEEXDSP PROPERTY INTERFACE_LINK_LIBRARIES ${SPEEXDSP_STATIC_LIBRARY} m)
  target_link_options(quorvel-audio PRIVATE -static-libstdc++ -static-libgcc)
endif()
