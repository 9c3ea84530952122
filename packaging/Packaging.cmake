# Installing and the Debian package: `cmake --workflow --preset package` makes build-package/songguo_*.deb.

install(TARGETS songguo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(SONGGUO_MAINTAINER "Songguo maintainers <maintainers@users.noreply.c-seed-09440ebf.example>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SONGGUO_MAINTAINER}")

if(UNIX AND NOT APPLE)
  set(pkg ${CMAKE_SOURCE_DIR}/packaging)
  set(out ${CMAKE_BINARY_DIR}/packaging)

  # The menu icon at the hicolor sizes, drawn by the program's own icon code.
  add_executable(songguo_makeicons ${pkg}/makeicons.cpp)
  target_link_libraries(songguo_makeicons PRIVATE songguo_ui)
  songguo_warnings(songguo_makeicons)
  set(icon_sizes 16 22 24 32 48 64 128 256)
  set(icon_files)
  foreach(size ${icon_sizes})
    list(APPEND icon_files ${out}/icons/hicolor/${size}x${size}/apps/songguo.png)
  endforeach()
  add_custom_command(OUTPUT ${icon_files}
    COMMAND songguo_makeicons ${out}/icons/hicolor
    DEPENDS songguo_makeicons
    COMMENT "Drawing the menu icons")

  # Debian wants the manual page and the changelog compressed without a time stamp.
  configure_file(${pkg}/songguo.1 ${out}/songguo.1 @ONLY)
  configure_file(${pkg}/changelog.in ${out}/changelog.Debian @ONLY)
  configure_file(${pkg}/com.example.songguo.metainfo.xml.in ${out}/com.example.songguo.metainfo.xml @ONLY)
  add_custom_command(OUTPUT ${out}/songguo.1.gz ${out}/changelog.Debian.gz
    COMMAND gzip -9nkf ${out}/songguo.1 ${out}/changelog.Debian
    DEPENDS ${out}/songguo.1 ${out}/changelog.Debian
    COMMENT "Compressing the manual page and the changelog")
  add_custom_target(songguo_desktop_files ALL DEPENDS ${icon_files} ${out}/songguo.1.gz ${out}/changelog.Debian.gz)

  install(FILES ${pkg}/songguo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${out}/com.example.songguo.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY ${out}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
  install(FILES ${out}/songguo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${pkg}/copyright ${out}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${pkg}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME songguo)

  if(SONGGUO_BUILD_TESTS)
    add_test(NAME command-line COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:songguo>
                                       -DVERSION=${PROJECT_VERSION} -P ${pkg}/check-command-line.cmake)
    # Checked where the validators are installed (desktop-file-utils, appstream); nothing else needs them.
    find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
    if(DESKTOP_FILE_VALIDATE)
      add_test(NAME desktop-entry COMMAND ${DESKTOP_FILE_VALIDATE} ${pkg}/songguo.desktop)
    endif()
    find_program(APPSTREAMCLI appstreamcli)
    if(APPSTREAMCLI)
      add_test(NAME metainfo COMMAND ${APPSTREAMCLI} validate --no-net ${out}/com.example.songguo.metainfo.xml)
    endif()
  endif()
endif()

set(CPACK_PACKAGE_NAME songguo)
set(CPACK_PACKAGE_VENDOR "松果记账本")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bookkeeping for a person, a household or a small shop")
# Debian wants the long description in lines of less than 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "松果记账本 keeps password-protected account books in a local SQLite\n"
    "database: income and expense records entered in batches, loans lent and\n"
    "borrowed with their repayments, comparison and pie charts, exports to XLS,\n"
    "XLSX and CSV, printing, an operation log and a backup on exit. Its windows\n"
    "speak Simplified Chinese.\n"
    "\n"
    "Each user's books live in their own data folder (~/.local/share/songguo);\n"
    "installing, upgrading or removing the package never touches them.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Chinese standard dialogs (files, fonts, printing) come from Qt's translations, loaded at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
# Every text of the windows is Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
