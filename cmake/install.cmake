# What `cmake --install` puts under the prefix: the library with its
# versioned name and links, the public header, the commands, a CMake package
# (find_package(VemkaSDK) -> VemkaSDK::vemkasdk), a pkg-config file and the
# documentation. Everything is found relative to the prefix, so an
# installed tree can be moved.
include(CMakePackageConfigHelpers)

set(VEMKA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VemkaSDK)

install(TARGETS vemkasdk EXPORT VemkaSDKTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/vemkasdk.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The commands find the library beside them in the prefix, not in the build
# tree (RUNPATH, so LD_LIBRARY_PATH still wins).
file(RELATIVE_PATH VEMKA_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
foreach(tool vemka vemka-sim)
  if(TARGET ${tool})
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/${VEMKA_BIN_TO_LIB}")
    target_link_options(${tool} PRIVATE -Wl,--enable-new-dtags)
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(EXPORT VemkaSDKTargets NAMESPACE VemkaSDK:: DESTINATION ${VEMKA_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VemkaSDKConfig.cmake.in
  ${CMAKE_BINARY_DIR}/VemkaSDKConfig.cmake INSTALL_DESTINATION ${VEMKA_CMAKE_DIR})
# 0.x.y: the binary interface is the major version, as in the library's
# SONAME.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VemkaSDKConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VemkaSDKConfig.cmake ${CMAKE_BINARY_DIR}/VemkaSDKConfigVersion.cmake
  DESTINATION ${VEMKA_CMAKE_DIR})

# The pkg-config file names the prefix the tree is installed to, which
# `cmake --install --prefix` may choose only now: it is written at install
# time. file(INSTALL) honours DESTDIR.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VEMKA_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VEMKA_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
install(CODE "
  set(VEMKA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(VEMKA_PC_LIBDIR [[${VEMKA_PC_LIBDIR}]])
  set(VEMKA_PC_INCLUDEDIR [[${VEMKA_PC_INCLUDEDIR}]])
  set(VEMKA_PC_VERSION ${PROJECT_VERSION})
  configure_file([[${CMAKE_CURRENT_LIST_DIR}/vemkasdk.pc.in]] [[${CMAKE_BINARY_DIR}/vemkasdk.pc]] @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/vemkasdk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
