# What a cross build for Windows takes from the Linux host: GoogleTest built
# from its sources for the target, and Wine to run the programs and their tests.

if(QUERNEL_BUILD_TESTS)
  set(QUERNEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian: libgtest-dev)")
  if(NOT EXISTS ${QUERNEL_GTEST_SOURCE}/googletest/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources not found in ${QUERNEL_GTEST_SOURCE}")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUERNEL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# Wine runs the test programs (gtest_discover_tests and CTest use the
# emulator) in a prefix of the build's own, made once here without questions:
# no Mono or Gecko installers, no display.
find_program(QUERNEL_WINE wine)
find_program(QUERNEL_WINESERVER wineserver)
if(QUERNEL_WINE AND QUERNEL_WINESERVER)
  set(QUERNEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  if(NOT EXISTS ${QUERNEL_WINEPREFIX}/system.reg)
    message(STATUS "Creating the Wine prefix ${QUERNEL_WINEPREFIX}")
    set(environment WINEPREFIX=${QUERNEL_WINEPREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree=\;mshtml=")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${QUERNEL_WINE} wineboot --init
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
    # The prefix is complete once the server has stopped.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${QUERNEL_WINESERVER} --wait TIMEOUT 120)
    if(NOT EXISTS ${QUERNEL_WINEPREFIX}/system.reg)
      message(FATAL_ERROR "wineboot could not create ${QUERNEL_WINEPREFIX} (${status})")
    endif()
  endif()
else()
  message(STATUS "Wine not found: the Windows programs are built, not tested")
endif()

# The Python tests take one program to run: for them, a script that runs
# plt2dxf.exe under Wine.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(QUERNEL_PLT2DXF_COMMAND ${CMAKE_BINARY_DIR}/plt2dxf-wine)
  file(GENERATE OUTPUT ${QUERNEL_PLT2DXF_COMMAND}
       CONTENT "#!/bin/sh\nexec '${CMAKE_CROSSCOMPILING_EMULATOR}' '$<TARGET_FILE:plt2dxf>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
