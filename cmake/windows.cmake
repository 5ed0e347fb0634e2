# Windows: the programs' icon and version resources, and the zip of plt2dxf.
# A cross build also takes what it needs from the Linux host.

# quernel_add_windows_resources(target DESCRIPTION text): the icon and the
# version (the project's VERSION in four numbers) as a resource of target, as
# Explorer shows them under Properties, and the manifest (long paths, UTF-8 as
# the ANSI code page). Nothing on other systems.
function(quernel_add_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
  set(numbers)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND numbers 0)
    else()
      list(APPEND numbers ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN numbers "," QUERNEL_RC_VERSION_COMMAS)
  list(JOIN numbers "." QUERNEL_RC_VERSION)
  set(QUERNEL_RC_NAME ${target})
  set(QUERNEL_RC_FILE_NAME ${target}.exe)
  set(QUERNEL_RC_DESCRIPTION "${arg_DESCRIPTION}")
  set(QUERNEL_RC_ICON ${PROJECT_SOURCE_DIR}/src/app/resources/quernel.ico)
  set(QUERNEL_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows.manifest.in ${QUERNEL_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES OBJECT_DEPENDS
                              "${QUERNEL_RC_MANIFEST};${QUERNEL_RC_ICON}")
endfunction()

if(NOT WIN32)
  return()
endif()
enable_language(RC)

if(CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
endif()

# dist/plt2dxf-<version>-windows-x64.zip in the build folder (make windows
# copies it to the source tree's dist/): the program, a short README in
# English and Russian (CRLF line ends and a byte order mark, for Notepad),
# the two examples, the notices of what others made inside it (NOTICES.txt),
# all in one folder of the zip's name.
set(QUERNEL_ZIP_NAME plt2dxf-${PROJECT_VERSION}-windows-x64)
# The page (make web) goes beside plt2dxf.exe.
set(QUERNEL_PAGE "${PROJECT_SOURCE_DIR}/dist/quernel.html" CACHE FILEPATH "The page the zip carries")
set(QUERNEL_ZIP_STAGE ${CMAKE_BINARY_DIR}/zip)
set(QUERNEL_ZIP_DIST ${CMAKE_BINARY_DIR}/dist)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${CMAKE_BINARY_DIR}/zip-README.txt @ONLY
               NEWLINE_STYLE CRLF)
# The licences of the face and the libraries inside plt2dxf.exe and the page.
configure_file(${PROJECT_SOURCE_DIR}/packaging/third-party-notices.txt ${CMAKE_BINARY_DIR}/zip-NOTICES.txt @ONLY
               NEWLINE_STYLE CRLF)
set(strip_or_copy ${CMAKE_COMMAND} -E copy $<TARGET_FILE:plt2dxf> ${QUERNEL_ZIP_STAGE}/${QUERNEL_ZIP_NAME}/plt2dxf.exe)
if(CMAKE_STRIP)
  set(strip_or_copy ${CMAKE_STRIP} -o ${QUERNEL_ZIP_STAGE}/${QUERNEL_ZIP_NAME}/plt2dxf.exe $<TARGET_FILE:plt2dxf>)
endif()
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUERNEL_ZIP_STAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUERNEL_ZIP_STAGE}/${QUERNEL_ZIP_NAME}/examples
           ${QUERNEL_ZIP_DIST}
  COMMAND ${strip_or_copy}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/zip-README.txt
          ${QUERNEL_ZIP_STAGE}/${QUERNEL_ZIP_NAME}/README.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/zip-NOTICES.txt
          ${QUERNEL_ZIP_STAGE}/${QUERNEL_ZIP_NAME}/NOTICES.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/board.plt ${PROJECT_SOURCE_DIR}/examples/schematic.plt
          ${QUERNEL_ZIP_STAGE}/${QUERNEL_ZIP_NAME}/examples
  COMMAND ${CMAKE_COMMAND} -E copy ${QUERNEL_PAGE} ${QUERNEL_ZIP_STAGE}/${QUERNEL_ZIP_NAME}/quernel.html
  COMMAND ${CMAKE_COMMAND} -E rm -f ${QUERNEL_ZIP_DIST}/${QUERNEL_ZIP_NAME}.zip
  COMMAND ${CMAKE_COMMAND} -E chdir ${QUERNEL_ZIP_STAGE}
          ${CMAKE_COMMAND} -E tar cf ${QUERNEL_ZIP_DIST}/${QUERNEL_ZIP_NAME}.zip --format=zip ${QUERNEL_ZIP_NAME}
  COMMAND ${CMAKE_COMMAND} -E tar tvf ${QUERNEL_ZIP_DIST}/${QUERNEL_ZIP_NAME}.zip
  DEPENDS plt2dxf
  COMMENT "Writing ${QUERNEL_ZIP_DIST}/${QUERNEL_ZIP_NAME}.zip"
  VERBATIM)
