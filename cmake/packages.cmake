# make package: one Debian package per install component, made by CPack.
#   plt2dxf  the converter, its man page and completion (no Qt)
#   quernel  the window and all that a desktop reads of it; it needs plt2dxf
# The dependencies on system libraries are read off the binaries by
# dpkg-shlibdeps. The desktop, MIME and icon caches are brought up to date by
# the triggers of the packages that own them, so neither package carries a
# maintainer script.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE quernel_deb_architecture
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT quernel_deb_architecture)
  set(quernel_deb_architecture amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quernel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quernel developers")
# Each package has a summary line of its own, the first of its description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_CONTACT "Quernel developers <quernel@quernel.invalid>")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plt2dxf)
if(TARGET quernel)
  list(APPEND CPACK_COMPONENTS_ALL quernel)
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PLT2DXF_PACKAGE_NAME plt2dxf)
set(CPACK_DEBIAN_PLT2DXF_FILE_NAME plt2dxf_${PROJECT_VERSION}_${quernel_deb_architecture}.deb)
set(CPACK_DEBIAN_PLT2DXF_DESCRIPTION
    "converter of PC-CARDS and PC-CAPS plot files to DXF
plt2dxf converts the binary plot files (.plt) of the DOS editors PC-CARDS
(circuit boards) and PC-CAPS (schematics) into DXF drawings: lines, circles,
arcs, rectangles, texts (Cyrillic included), polygons and polylines on the plot
file's own layers. It converts batches of files on several threads, prints the
summary of a file as text or JSON, and works as a filter.")

set(CPACK_DEBIAN_QUERNEL_PACKAGE_NAME quernel)
set(CPACK_DEBIAN_QUERNEL_FILE_NAME quernel_${PROJECT_VERSION}_${quernel_deb_architecture}.deb)
set(CPACK_COMPONENT_QUERNEL_DEPENDS plt2dxf)
set(CPACK_DEBIAN_QUERNEL_DESCRIPTION
    "window converting PC-CARDS and PC-CAPS plot files to DXF
quernel is a small window that opens a binary plot file (.plt) of the DOS
editors PC-CARDS (circuit boards) or PC-CAPS (schematics), shows its summary
and saves it as a DXF drawing. Its desktop entry offers it for plot files,
which get a file type of their own.")

include(CPack)
