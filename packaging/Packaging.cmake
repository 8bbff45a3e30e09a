# Installing, in the places GNUInstallDirs gives (under /usr in the Debian
# packages), and `cpack -G DEB`: the programs in brzdekomat, the demo in the
# architecture-independent brzdekomat-data that brzdekomat depends on.

# Debian's Maintainer field: DEBFULLNAME and DEBEMAIL, as dch takes them, when
# set at the first configure; -DBRZDEKOMAT_MAINTAINER="Name <address>" at any time.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(maintainer_default "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(maintainer_default "Brzdekomat developers <brzdekomat@example.org>")
endif()
# Build trees configured before kept a default that lintian refuses.
if(BRZDEKOMAT_MAINTAINER STREQUAL "Brzdekomat maintainers <brzdekomat@localhost>")
  unset(BRZDEKOMAT_MAINTAINER CACHE)
endif()
set(BRZDEKOMAT_MAINTAINER ${maintainer_default}
  CACHE STRING "The Maintainer field of the Debian packages: Name <address>")

# Man pages and the changelog go in compressed as Debian wants them: gzip -9n,
# without name or time stamp, so that every build gives the same bytes.
set(PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PACKAGING_DIR}/changelog @ONLY)

# The machine-readable copyright, its licence text taken from LICENSE.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE license_lines)
set(LICENSE_BODY)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)")
    set(COPYRIGHT_HOLDERS ${CMAKE_MATCH_1})
  elseif(COPYRIGHT_HOLDERS)
    if(line STREQUAL "")
      set(line ".")
    endif()
    string(APPEND LICENSE_BODY " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n|\n$" "" LICENSE_BODY "${LICENSE_BODY}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PACKAGING_DIR}/copyright @ONLY)
# The demo's, which also credits the SoundFont its sounds are rendered from.
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright-data.in ${PACKAGING_DIR}/data/copyright @ONLY)
# The Polish man pages (man/pl/, UTF-8) go where man-db looks for a locale's
# translations, share/man/pl/man1; compressed into packaging/pl/.
find_program(GZIP gzip REQUIRED)
file(MAKE_DIRECTORY ${PACKAGING_DIR}/pl)
set(compressed)
foreach(source man/brzdekomat.1 man/brzdekomat-render.1 man/pl/brzdekomat.1
    man/pl/brzdekomat-render.1 changelog)
  if(source STREQUAL changelog)
    set(source ${PACKAGING_DIR}/changelog)
    set(out ${PACKAGING_DIR}/changelog.gz)
  else()
    string(REGEX REPLACE "^man/" "${PACKAGING_DIR}/" out ${source}.gz)
    set(source ${CMAKE_SOURCE_DIR}/${source})
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${GZIP} ${source} ${out}
    DEPENDS ${source} VERBATIM)
  list(APPEND compressed ${out})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})

# bash-completion's own directory, taken relative to its prefix so that it
# follows ours (/usr for the package, /usr/local, a user's ~/.local).
pkg_get_variable(BASH_COMPLETIONS_DIR bash-completion completionsdir)
pkg_get_variable(BASH_COMPLETION_PREFIX bash-completion prefix)
set(COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(BASH_COMPLETIONS_DIR AND BASH_COMPLETION_PREFIX)
  file(RELATIVE_PATH COMPLETIONS_DIR ${BASH_COMPLETION_PREFIX} ${BASH_COMPLETIONS_DIR})
endif()

install(TARGETS brzdekomat brzdekomat-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT program)
# Debian's own strip (dh_strip) also drops .comment and .note; a stripping
# install (cpack, cmake --install --strip) otherwise keeps them.
# (No variables in this code: the install script runs it at its own scope.)
set(bin "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"${bin}/brzdekomat\" \"${bin}/brzdekomat-render\" COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT program)
install(FILES ${PACKAGING_DIR}/brzdekomat.1.gz ${PACKAGING_DIR}/brzdekomat-render.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES ${PACKAGING_DIR}/pl/brzdekomat.1.gz ${PACKAGING_DIR}/pl/brzdekomat-render.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/pl/man1 COMPONENT program)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/completions/brzdekomat
  ${CMAKE_CURRENT_LIST_DIR}/completions/brzdekomat-render
  DESTINATION ${COMPLETIONS_DIR} COMPONENT program)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)

# The demo's data files come from the sources, not from build/demo, whose
# Confing.tdf is whatever the last player there chose; of its sounds, only
# the FLAC files the build makes (an older build tree may hold WAV files too).
install(FILES demo/Keys.tdf demo/Levels.tdf demo/Confing.tdf demo/piosenka.tsf demo/oda.tsf
  DESTINATION ${CMAKE_INSTALL_DATADIR}/brzdekomat/demo COMPONENT data)
# The bank file is made with the sounds, and so comes from the build.
install(FILES ${DEMO_DIR}/Bank.tdf DESTINATION ${CMAKE_INSTALL_DATADIR}/brzdekomat/demo
  COMPONENT data)
install(DIRECTORY ${DEMO_DIR}/sounds DESTINATION ${CMAKE_INSTALL_DATADIR}/brzdekomat/demo
  COMPONENT data FILES_MATCHING PATTERN "*.flac")

# Every package carries its copyright (which holds the licence) and the changelog.
set(components program data)
set(packages brzdekomat brzdekomat-data)
set(copyrights ${PACKAGING_DIR}/copyright ${PACKAGING_DIR}/data/copyright)
foreach(component package copyright IN ZIP_LISTS components packages copyrights)
  install(FILES ${copyright} ${PACKAGING_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# cpack -G DEB (or plain cpack) in the build directory makes the two .deb files.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brzdekomat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brzdekomat")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program data)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BRZDEKOMAT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME brzdekomat)
# The libraries the programs link, through dpkg-shlibdeps, and the demo.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "brzdekomat-data (= ${PROJECT_VERSION})")
# What shows the man pages and runs the bash completions: both useful, neither
# needed to play (a minimal system or a container has neither).
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "man-db, bash-completion")
# Each description's first line is its summary (CPack would put a package-wide
# summary before both, so there is none).
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "keyboard piano for the text terminal, with a melody recorder
Brzdekomat turns the computer keyboard into a piano in a text terminal. A key
map binds keys to sound files level by level; piano mode plays them at a key
press, the melody creator records what is played with its timing into a song
file, and song playback plays it back. Colours, volume and four arrow-key
shortcuts are kept in a settings file. All its texts are Polish.

brzdekomat-render renders a song file to WAV, AIFF, FLAC, Ogg Vorbis or Opus.
The demo sound bank (package brzdekomat-data) starts with brzdekomat --demo.")

set(CPACK_DEBIAN_DATA_PACKAGE_NAME brzdekomat-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_DESCRIPTION "demo sound bank for the brzdekomat keyboard piano
The demo of brzdekomat: a key map of ten levels (a grand piano from A0 to C8
an octave a level, an electric piano, drums), their descriptions and
settings, two songs to play back, and the sounds they play, rendered at build
time from the MuseScore General SoundFont and stored as FLAC.

brzdekomat --demo copies it into the user's data directory and starts it.")
# cpack checks its tools and the build's hardening before it packages.
set(HARDENING_MISSED OFF)
if(BRZDEKOMAT_HARDENING STREQUAL AUTO AND NOT DPKG_BUILDFLAGS)
  set(HARDENING_MISSED ON)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_checks.cmake.in ${PACKAGING_DIR}/cpack_checks.cmake
  @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PACKAGING_DIR}/cpack_checks.cmake)
include(CPack)
