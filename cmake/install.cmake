# Installation: the three libraries, vexil-sim, the headers under
# include/vexil/, a CMake package (find_package(vexil)) and a pkg-config
# file (pkg-config --cflags --libs vexil).
include(CMakePackageConfigHelpers)

# Installed programs and libraries find their neighbours in the installed
# lib folder.  The build folder has the same layout (bin/ beside lib/), so
# they are built with the run paths they are installed with: a run path
# that install rewrites is padded by CMake with an empty entry, which the
# loader reads as the current folder and searches for every system library
# (a library planted there would be loaded).
set(vexil_relative_libraries vexil_c vexil_lib vexil_host vexil_host_render vexil_expressions)
if(TARGET vexil_sim_mpi)
  list(APPEND vexil_relative_libraries vexil_sim_mpi)
endif()
set_target_properties(${vexil_relative_libraries} PROPERTIES
  INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
set(vexil_relative_programs vexil-sim vexil-fft-wisdom)
set_target_properties(${vexil_relative_programs} PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
if(CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set_target_properties(${vexil_relative_programs} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
endif()

set(VEXIL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vexil)
set(VEXIL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/vexil)

install(TARGETS vexil_c vexil_lib vexil_host vexil_common
  EXPORT vexilTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${VEXIL_INSTALL_INCLUDEDIR})
install(TARGETS vexil-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The modules libvexil_host and vexil-sim load when they need them.
install(TARGETS vexil_host_render vexil_expressions LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET vexil_sim_mpi)
  install(TARGETS vexil_sim_mpi LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

install(FILES
  ${CMAKE_SOURCE_DIR}/include/vexil.h
  ${VEXIL_BLOCKS_HEADER}
  ${CMAKE_SOURCE_DIR}/include/vexil_types.h
  ${CMAKE_SOURCE_DIR}/include/vexil_platform.h
  ${CMAKE_SOURCE_DIR}/companion/include/vexil_lib.h
  ${CMAKE_SOURCE_DIR}/host/include/vexil_host.h
  ${CMAKE_SOURCE_DIR}/host/include/vexil_host_fft.h
  ${CMAKE_SOURCE_DIR}/host/include/vexil_host_control.hpp
  ${CMAKE_SOURCE_DIR}/host/include/vexil_graphics_control.hpp
  DESTINATION ${VEXIL_INSTALL_INCLUDEDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/common/include/vexil_common
  DESTINATION ${VEXIL_INSTALL_INCLUDEDIR})

install(EXPORT vexilTargets NAMESPACE vexil:: DESTINATION ${VEXIL_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/vexilConfig.cmake.in
  ${CMAKE_BINARY_DIR}/vexilConfig.cmake
  INSTALL_DESTINATION ${VEXIL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/vexilConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/vexilConfig.cmake
  ${CMAKE_BINARY_DIR}/vexilConfigVersion.cmake
  DESTINATION ${VEXIL_INSTALL_CMAKEDIR})

configure_file(${CMAKE_SOURCE_DIR}/cmake/vexil.pc.in ${CMAKE_BINARY_DIR}/vexil.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vexil.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
