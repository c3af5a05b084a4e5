# Third-party code for the Windows build.
#
# nlohmann-json is header-only: its headers are used from the host's package, through a
# directory that holds nothing else, so that no other host header can shadow the Windows ones.
# GoogleTest is built from the source that Debian's googletest package ships.

find_path(KELVO_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp
  PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(KELVO_WINDOWS_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${KELVO_WINDOWS_INCLUDE})
if(NOT EXISTS ${KELVO_WINDOWS_INCLUDE}/nlohmann)
  file(CREATE_LINK ${KELVO_NLOHMANN_JSON_INCLUDE}/nlohmann ${KELVO_WINDOWS_INCLUDE}/nlohmann
       SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${KELVO_WINDOWS_INCLUDE})

if(KELVO_BUILD_TESTS)
  set(KELVO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build")
  if(NOT EXISTS ${KELVO_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${KELVO_GOOGLETEST_SOURCE} "
                        "(Debian package googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KELVO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/third_party/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
endif()
