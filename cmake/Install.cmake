# make install and make deb (Linux): the window app as "quillet" and every user
# tool on the PATH, a desktop entry with the icon, man pages (help2man from the
# tools' own --help; the window's by hand), bash completion, the bridge's systemd
# unit (installed, not enabled), the examples, and the Debian package built by
# CPack from the same install step.

include(GNUInstallDirs)

set(QUILLET_TOOLS quillet-replay quillet-check quillet-bridge quillet-receiver)
set(QUILLET_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package-files)

install(PROGRAMS $<TARGET_FILE:Quillet_Standalone> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME quillet)
install(TARGETS ${QUILLET_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The plug-ins where DAWs look for them on the whole system (lib/vst3, lib/lv2).
set(QUILLET_VST3_BUNDLE "$<TARGET_GENEX_EVAL:Quillet_VST3,$<TARGET_PROPERTY:Quillet_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
set(QUILLET_LV2_BUNDLE "$<TARGET_GENEX_EVAL:Quillet_LV2,$<TARGET_PROPERTY:Quillet_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")
install(DIRECTORY ${QUILLET_VST3_BUNDLE} DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY ${QUILLET_LV2_BUNDLE} DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)

# Every installed program and plug-in stripped of symbols and of the compiler's notes.
set(QUILLET_INSTALLED_BINARIES lib/vst3/Quillet.vst3/Contents/x86_64-linux/Quillet.so lib/lv2/Quillet.lv2/libQuillet.so)
foreach(program quillet ${QUILLET_TOOLS})
    list(APPEND QUILLET_INSTALLED_BINARIES ${CMAKE_INSTALL_BINDIR}/${program})
endforeach()
foreach(binary ${QUILLET_INSTALLED_BINARIES})
    install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded
                                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${binary}\"
                                  COMMAND_ERROR_IS_FATAL ANY)")
endforeach()

# Man pages: the tools' from their --help and --version, the window's written by hand.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
    # Only the package files need it (scripts/install-package-deps.sh installs it).
    set(HELP2MAN help2man)
endif()
set(QUILLET_MAN_NAMES
    "quillet-replay=play MIDI through Quillet and print what became of each message"
    "quillet-check=check a Quillet configuration without sending anything"
    "quillet-bridge=Quillet without a window: MIDI in, HTTP requests out"
    "quillet-receiver=a small HTTP server that prints every request it receives")
set(QUILLET_MAN_PAGES)
foreach(entry ${QUILLET_MAN_NAMES})
    string(REGEX REPLACE "=.*" "" tool "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" description "${entry}")
    set(page ${QUILLET_PACKAGE_DIR}/man/${tool}.1.gz)
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLET_PACKAGE_DIR}/man
        COMMAND env -u DISPLAY ${HELP2MAN} --no-info --no-discard-stderr --section 1 --source "Quillet ${PROJECT_VERSION}"
                --name "${description}" --output ${QUILLET_PACKAGE_DIR}/man/${tool}.1 $<TARGET_FILE:${tool}>
        COMMAND gzip -9nf ${QUILLET_PACKAGE_DIR}/man/${tool}.1
        DEPENDS ${tool}
        VERBATIM)
    list(APPEND QUILLET_MAN_PAGES ${page})
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/quillet.1 ${QUILLET_PACKAGE_DIR}/man/quillet.1 @ONLY)
add_custom_command(OUTPUT ${QUILLET_PACKAGE_DIR}/man/quillet.1.gz
    COMMAND gzip -9nkf ${QUILLET_PACKAGE_DIR}/man/quillet.1
    DEPENDS ${QUILLET_PACKAGE_DIR}/man/quillet.1 VERBATIM)
list(APPEND QUILLET_MAN_PAGES ${QUILLET_PACKAGE_DIR}/man/quillet.1.gz)

add_custom_command(OUTPUT ${QUILLET_PACKAGE_DIR}/changelog.gz
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${QUILLET_PACKAGE_DIR}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
# Built by make install and make deb, not by every build.
add_custom_target(quillet_package_files DEPENDS ${QUILLET_MAN_PAGES} ${QUILLET_PACKAGE_DIR}/changelog.gz)
install(FILES ${QUILLET_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES packaging/linux/quillet.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/QuilletIcon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME quillet.png)

# bash-completion loads a command's file by the command's name.
foreach(tool ${QUILLET_TOOLS})
    install(FILES packaging/linux/quillet-completion.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${tool})
endforeach()

# The unit starts the bridge where this install puts it (the prefix is known only
# when installing: make deb installs into /usr).
install(CODE "
    file(READ \"${CMAKE_SOURCE_DIR}/packaging/linux/quillet-bridge.service.in\" unit)
    string(REPLACE \"@CMAKE_INSTALL_FULL_BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" unit \"\${unit}\")
    file(WRITE \"${QUILLET_PACKAGE_DIR}/unit/quillet-bridge.service\" \"\${unit}\")")
install(FILES ${QUILLET_PACKAGE_DIR}/unit/quillet-bridge.service DESTINATION lib/systemd/system)

set(QUILLET_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quillet)
install(FILES examples/DC.csv examples/MidiMap.csv examples/Commands.csv examples/demo.mid examples/quillet-bridge.service
        DESTINATION ${QUILLET_DOC_DIR}/examples)
install(DIRECTORY examples/json-rest examples/http-get DESTINATION ${QUILLET_DOC_DIR}/examples)
install(FILES README.md packaging/debian/copyright ${QUILLET_PACKAGE_DIR}/changelog.gz DESTINATION ${QUILLET_DOC_DIR})
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quillet)

# The Debian package: build/package/quillet_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Marrowick)
set(CPACK_PACKAGE_CONTACT "Marrowick <support@marrowick.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns incoming MIDI into HTTP requests to show devices")
set(CPACK_PACKAGE_DESCRIPTION "Quillet looks up MIDI messages in a map, rewrites their values and sends\nthe command's HTTP request to a mixer, a video switcher, a lighting or media\nserver. It comes as a window (quillet), a headless service (quillet-bridge,\nwith a systemd unit) and tools to replay MIDI files, check a configuration\nand receive requests.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_SOURCE_DIR}/build/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://marrowick.com/quillet")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X libraries at run time: dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2, libxss1")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
include(CPack)
