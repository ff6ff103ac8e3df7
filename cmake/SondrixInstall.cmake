# Install rules: the program with its private array library, the bundled fonts and licences, and what a Linux
# desktop needs to list, start and show it (desktop entry with the link scheme, hicolor icons, AppStream data).
# The installed tree is relocatable: the program finds its library and its plugin relative to its own location.

# --- The program and its array library -------------------------------------------------------------------
file(RELATIVE_PATH bin_to_private /${CMAKE_INSTALL_BINDIR} /${SONDRIX_PRIVATE_LIBDIR})
set(SONDRIX_INSTALL_RPATH "$ORIGIN/${bin_to_private}")
set_target_properties(sondrix PROPERTIES INSTALL_RPATH "${SONDRIX_INSTALL_RPATH}")
install(TARGETS sondrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The build's run path also names the build tree (added as a link option, which CMake does not track): the
# installed program gets exactly its own run path, and the system's libraries through the system's loader.
install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/sondrix\"
  NEW_RPATH \"${SONDRIX_INSTALL_RPATH}\")")
# Opened at run time by its file name, found through the program's run path.
install(TARGETS vexa_c_libs LIBRARY DESTINATION ${SONDRIX_PRIVATE_LIBDIR})
# The HTML/SVG and PDF viewers, opened by the program from its private library folder when it first shows such
# a file. It links only the system's Qt and resolves our own symbols against the program: no run path.
install(TARGETS sondrix_webviewers_plugin LIBRARY DESTINATION ${SONDRIX_PRIVATE_LIBDIR})

# --- Fonts and licences ----------------------------------------------------------------------------------
install(FILES
    ${PROJECT_SOURCE_DIR}/assets/fonts/material_icons.woff2
    ${PROJECT_SOURCE_DIR}/assets/fonts/material_icons_codepoints.txt
    ${PROJECT_SOURCE_DIR}/assets/fonts/material_design_icons.woff2
  DESTINATION ${CMAKE_INSTALL_DATADIR}/sondrix/fonts)
install(FILES ${PROJECT_SOURCE_DIR}/assets/LICENSE DESTINATION ${SONDRIX_DOCDIR} RENAME copyright)
file(GLOB SONDRIX_BUNDLED_LICENSES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/licenses/*.txt)
install(FILES ${SONDRIX_BUNDLED_LICENSES} DESTINATION ${SONDRIX_DOCDIR}/licenses)

# --- Desktop entry, AppStream data and icons -------------------------------------------------------------
install(FILES ${PROJECT_SOURCE_DIR}/assets/desktop/${SONDRIX_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/assets/desktop/${SONDRIX_APP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/assets/${SONDRIX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/assets/${SONDRIX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(SONDRIX_ICON_SVG ${PROJECT_SOURCE_DIR}/assets/icons/${SONDRIX_APP_ID}.svg)
install(FILES ${SONDRIX_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The fixed sizes are rendered from the SVG at build time.
find_package(Qt6 REQUIRED COMPONENTS Svg)
add_executable(sondrix_render_icon ${PROJECT_SOURCE_DIR}/assets/icons/render_icon.cpp)
target_link_libraries(sondrix_render_icon PRIVATE Qt6::Gui Qt6::Svg)
sondrix_target_defaults(sondrix_render_icon)
set(icon_pngs)
foreach(size IN LISTS SONDRIX_ICON_SIZES)
  set(png ${PROJECT_BINARY_DIR}/assets/icons/${size}x${size}/${SONDRIX_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/assets/icons/${size}x${size}
    COMMAND sondrix_render_icon ${SONDRIX_ICON_SVG} ${png} ${size}
    DEPENDS sondrix_render_icon ${SONDRIX_ICON_SVG}
    COMMENT "Rendering the ${size}x${size} icon" VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(sondrix_icons_png ALL DEPENDS ${icon_pngs})
