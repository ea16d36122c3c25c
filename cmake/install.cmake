# What `cmake --install` puts under the prefix; debian/ splits the same tree, installed under /usr, into
# the Debian packages.
# Everything a program finds at run time is relative to the prefix: the tutors read data/ below their
# working directory, which their commands and desktop entries set to the installed share/kro when the
# user's own has no data/.
include(CMakePackageConfigHelpers)

set(kro_share ${CMAKE_INSTALL_DATADIR}/kro)
set(kro_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/kro)
set(kro_libexec ${CMAKE_INSTALL_LIBEXECDIR}/kro)

# ---- Programs and sample models ---------------------------------------------------------------------------
# Each tutor's command in bin/ is a launcher that picks the working folder, then runs the program itself,
# which lies in libexec/kro. The launcher finds both from its own folder through paths relative to it,
# never through the prefix, so `cmake --install --prefix`, DESTDIR staging and a moved tree all work.
install(TARGETS kro_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS sheenwork beamplot RUNTIME DESTINATION ${kro_libexec})
file(RELATIVE_PATH launcher_share ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/kro)
foreach(program sheenwork beamplot)
    file(RELATIVE_PATH launcher_program ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/kro/${program})
    configure_file(cmake/launcher.in ${PROJECT_BINARY_DIR}/launchers/${program} @ONLY)
    install(PROGRAMS ${PROJECT_BINARY_DIR}/launchers/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
install(FILES
    data/soccerball.obj data/soccerball.mtl
    data/fedorix.obj data/fedorix.mtl
    data/f-16.obj data/f-16.mtl
    data/dolphins.obj data/dolphins.mtl
    data/flowers.obj data/flowers.mtl
    data/porsche.obj data/porsche.mtl
    data/rose+vase.obj data/rose+vase.mtl
    DESTINATION ${kro_share}/data)

# ---- Library: archive, header, CMake package, pkg-config file ---------------------------------------------
install(TARGETS kro EXPORT kroTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kro)
install(EXPORT kroTargets NAMESPACE kro:: DESTINATION ${kro_cmakedir})
configure_package_config_file(cmake/kroConfig.cmake.in ${PROJECT_BINARY_DIR}/kroConfig.cmake
    INSTALL_DESTINATION ${kro_cmakedir})
# The library has no stable interface across major versions yet; within one, additions only.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kroConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kroConfig.cmake ${PROJECT_BINARY_DIR}/kroConfigVersion.cmake
    DESTINATION ${kro_cmakedir})

# The pkg-config file finds the prefix from its own place, so the tree may be installed or moved anywhere.
file(RELATIVE_PATH kro_pc_up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" kro_pc_up "${kro_pc_up}")
configure_file(cmake/kro.pc.in ${PROJECT_BINARY_DIR}/kro.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kro.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# ---- Manual pages, README and licence ---------------------------------------------------------------------
foreach(page sheenwork beamplot kro)
    configure_file(docs/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- Desktop entries, icons and the thumbnailer entry ----------------------------------------------------------------------------
foreach(program sheenwork beamplot)
    foreach(size 48 64 128)
        install(FILES docs/icons/${program}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${program}.png)
    endforeach()
endforeach()
# A desktop entry names absolute paths (the program, its working directory), so it is written when the
# prefix is final: at install time, which `cmake --install --prefix` and DESTDIR staging leave right, not
# at configure time.
install(CODE "
    set(KRO_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(KRO_SHAREDIR \"\${CMAKE_INSTALL_PREFIX}/${kro_share}\")
    foreach(program sheenwork beamplot)
        configure_file(\"${PROJECT_SOURCE_DIR}/docs/desktop/\${program}.desktop.in\"
            \"${PROJECT_BINARY_DIR}/desktop/\${program}.desktop\" @ONLY)
        file(INSTALL \"${PROJECT_BINARY_DIR}/desktop/\${program}.desktop\"
            DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    endforeach()
    # The file managers' thumbnailer entry for OBJ models, which runs the installed kro render.
    configure_file(\"${PROJECT_SOURCE_DIR}/docs/desktop/kro.thumbnailer.in\"
        \"${PROJECT_BINARY_DIR}/desktop/kro.thumbnailer\" @ONLY)
    file(INSTALL \"${PROJECT_BINARY_DIR}/desktop/kro.thumbnailer\"
        DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/thumbnailers\")
")
