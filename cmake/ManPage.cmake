# The man page quorvel-audio(1), generated from the README's reference
# sections (docs/man_page.py) with pandoc and gzipped for installation.
#
# QUORVEL_MAN_PAGE: AUTO builds it when pandoc and Python are found, ON
# requires them (packaging), OFF skips it.
set(QUORVEL_MAN_PAGE AUTO CACHE STRING "Build the man page: AUTO, ON or OFF")
set_property(CACHE QUORVEL_MAN_PAGE PROPERTY STRINGS AUTO ON OFF)

if(NOT QUORVEL_MAN_PAGE STREQUAL "OFF")
  find_program(PANDOC_EXECUTABLE pandoc)
  find_package(Python3 COMPONENTS Interpreter)
  if(PANDOC_EXECUTABLE AND Python3_Interpreter_FOUND)
    set(MAN_SOURCES
      ${PROJECT_SOURCE_DIR}/README.md
      ${PROJECT_SOURCE_DIR}/docs/quorvel-audio.1.head.md
      ${PROJECT_SOURCE_DIR}/docs/quorvel-audio.1.tail.md)
    set(MAN_MARKDOWN ${CMAKE_CURRENT_BINARY_DIR}/man/quorvel-audio.1.md)
    set(MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/man/quorvel-audio.1)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man)
    # -smart: option names and quoted texts stay byte for byte as written.
    # gzip -n: no time stamp, so the package is reproducible.
    add_custom_command(OUTPUT ${MAN_PAGE}.gz
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/docs/man_page.py ${MAN_SOURCES} ${MAN_MARKDOWN}
      COMMAND ${PANDOC_EXECUTABLE} --standalone --from=markdown-smart --to=man
              --metadata=title:QUORVEL-AUDIO --variable=section:1
              --variable=header:User\ Commands
              --variable=footer:quorvel-audio\ ${PROJECT_VERSION}
              --output=${MAN_PAGE} ${MAN_MARKDOWN}
      COMMAND gzip -9nf ${MAN_PAGE}
      DEPENDS ${MAN_SOURCES} ${PROJECT_SOURCE_DIR}/docs/man_page.py
      COMMENT "Generating the man page quorvel-audio(1)"
      VERBATIM)
    add_custom_target(man_page ALL DEPENDS ${MAN_PAGE}.gz)
    install(FILES ${MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  elseif(QUORVEL_MAN_PAGE STREQUAL "ON")
    message(FATAL_ERROR "the man page needs pandoc and Python 3 (scripts/install-deps)")
  else()
    message(STATUS "pandoc or Python 3 not found: no man page")
  endif()
endif()
