# What `cmake --install` puts in place beside the program, and the Debian package
# `cpack -G DEB` makes of it (scripts/package).
include(GNUInstallDirs)
set(KELVORY_APP_ID io.github.kelvory.Kelvory)

install(FILES res/${KELVORY_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES res/${KELVORY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES res/kelvory-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kelvory.png)
endforeach()
install(FILES res/kelvory.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The man page goes in compressed, as Debian wants it.
set(KELVORY_MAN_PAGE ${PROJECT_BINARY_DIR}/kelvory.1.gz)
add_custom_command(OUTPUT ${KELVORY_MAN_PAGE}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/res/kelvory.1 > ${KELVORY_MAN_PAGE}
  DEPENDS res/kelvory.1 VERBATIM)
add_custom_target(kelvory_man_page ALL DEPENDS ${KELVORY_MAN_PAGE})
install(FILES ${KELVORY_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The polkit action under which pkexec starts the helper; it names the helper
# where the package puts it (polkit reads only /usr/share/polkit-1/actions).
set(KELVORY_PACKAGE_PREFIX /usr)
set(KELVORY_HELPER_INSTALLED_PATH ${KELVORY_PACKAGE_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/kelvory/kelvory-helper)
configure_file(res/${KELVORY_APP_ID}.policy.in ${PROJECT_BINARY_DIR}/${KELVORY_APP_ID}.policy @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${KELVORY_APP_ID}.policy DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)

# The license, SPDX-tagged, where Debian looks for it.
install(FILES res/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvory)
# Where the bash-completion package looks for a command's completion.
install(FILES res/kelvory.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME kelvory)

set(CPACK_PACKAGE_NAME kelvory)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kelvory developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stress-test a drive to reproduce hangs and data corruption")
set(CPACK_PACKAGE_DESCRIPTION "Kelvory writes a temporary file in the root of the drive you choose and
reads it back, 897 times from 64 KiB to 512 KiB, written through and
unbuffered, comparing every byte. It reports the first I/O error, short
transfer or miscompare exactly, with the system's error code, and stays
responsive while a drive hangs. Made for external USB and FireWire drives
suspected of hanging or corrupting data.")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${KELVORY_PACKAGE_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pkexec starts the helper for drives whose root only root may write.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Kelvory developers <kelvory@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/kelvory/kelvory")
include(CPack)
