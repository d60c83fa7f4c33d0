# The Debian package, made by CPack from the install rules:
#   cmake --build build --target package     (or: cd build && cpack)
# gives build/kelvo_<version>_<arch>.deb. Library dependencies are read from the programs by
# dpkg-shlibdeps; what they load at run time without linking it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kelvo developers <dev@kelvo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tablet and terminal client of the Kelvo cloud disk")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvo网盘 (kelvo-tablet) shows the files of a Kelvo account in a tablet-sized
window: folders as a grid or a table, a viewer for pictures, documents, office
files, music and movies, resumable downloads, uploads and the photo album
backup. kelvo is the same client for terminals and scripts, and kelvo-server
a local service with a demo account to try both against.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(TARGET kelvo-tablet)
    # the screens' Chinese texts need a CJK font; the VNC platform (a machine without a
    # display) and LibreOffice (office documents in the viewer) are loaded when needed
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-wqy-microhei")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
        "qt6-qpa-plugins, libreoffice-writer-nogui | libreoffice-writer, libreoffice-calc-nogui | libreoffice-calc, libreoffice-impress-nogui | libreoffice-impress")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
include(CPack)
