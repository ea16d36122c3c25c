# What `cmake --install` puts under the prefix, and the Debian package that cpack makes of the same tree.
# Everything a program finds at run time is relative to the prefix: the tutors read data/ below their
# working directory, which the desktop entries set to the installed share/kro.
include(CMakePackageConfigHelpers)

set(kro_share ${CMAKE_INSTALL_DATADIR}/kro)
set(kro_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/kro)

# ---- Programs and sample models ---------------------------------------------------------------------------
install(TARGETS sheenwork beamplot kro_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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

# ---- Desktop entries and icons ----------------------------------------------------------------------------
foreach(program sheenwork beamplot)
    foreach(size 48 64 128)
        install(FILES docs/icons/${program}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${program}.png)
    endforeach()
endforeach()
# A desktop entry names absolute paths (the program, its working directory), so it is written when the
# prefix is final: at install time, which `cmake --install --prefix` and cpack both set, not at configure
# time.
install(CODE "
    set(KRO_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(KRO_SHAREDIR \"\${CMAKE_INSTALL_PREFIX}/${kro_share}\")
    foreach(program sheenwork beamplot)
        configure_file(\"${PROJECT_SOURCE_DIR}/docs/desktop/\${program}.desktop.in\"
            \"${PROJECT_BINARY_DIR}/desktop/\${program}.desktop\" @ONLY)
        file(INSTALL \"${PROJECT_BINARY_DIR}/desktop/\${program}.desktop\"
            DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    endforeach()
")

# ---- Debian package ---------------------------------------------------------------------------------------
# `cpack -G DEB` in the build folder. The package installs under /usr; the staged tree gets that prefix
# itself (not a staging path), so that the desktop entries name /usr/share/kro. The runtime packages are
# Debian 12's for the libraries the programs link: libglut.so.3.12 (freeglut), libGLU.so.1, and GL
# through the vendor-neutral libOpenGL.so.0 and libGLX.so.0 with libGL.so.1; and the C and C++ run-time.
set(CPACK_PACKAGE_NAME kro)
set(CPACK_PACKAGE_VENDOR "the sheenwork and beamplot authors")
set(CPACK_PACKAGE_CONTACT "the sheenwork and beamplot authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "OpenGL lighting tutors sheenwork and beamplot, with the kro model library")
set(CPACK_PACKAGE_DESCRIPTION "Two interactive teaching programs for fixed-function OpenGL lighting: sheenwork for light and material parameters, beamplot for the place of the light-position call. Also the kro library (static, with its header, CMake package and pkg-config file) that reads, processes, draws and writes OBJ models, and the kro command-line tool.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libglut3.12, libglu1-mesa | libglu1, libgl1, libglx0, libopengl0, libstdc++6, libgcc-s1, libc6")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
