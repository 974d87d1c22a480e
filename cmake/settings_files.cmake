# What the desktop knows the settings window by, made into the build tree's share/ folder (laid
# out as it is installed, so that the window run from the build finds its translations beside
# it) and installed from there: the application entry and the AppStream metainfo, both named
# after the application id and translated from po/; the application icon, drawn by the art
# pipeline (toddle-art --app-icons) in the hicolor theme's sizes; the window's translations.
# Included where toddle-settings is made.

# The window's application id: a reverse-DNS name of the project's home page's domain. The
# window, its launcher, its icon and its metainfo are named by it.
set(TODDLE_APP_ID com.example.Toddle)
set(TODDLE_HOME_PAGE https://example.com/toddle/)
# The translations' domain: the .mo files' name.
set(TODDLE_TEXT_DOMAIN toddle)

find_program(TODDLE_MSGFMT msgfmt REQUIRED)
set(share ${CMAKE_BINARY_DIR}/share)
file(STRINGS ${CMAKE_SOURCE_DIR}/po/LINGUAS linguas REGEX "^[^#]")
string(REPLACE " " ";" linguas "${linguas}")
set(po_files)
foreach(lang ${linguas})
  list(APPEND po_files ${CMAKE_SOURCE_DIR}/po/${lang}.po)
endforeach()

set(settings_files)
foreach(lang ${linguas})
  set(mo ${share}/locale/${lang}/LC_MESSAGES/${TODDLE_TEXT_DOMAIN}.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${share}/locale/${lang}/LC_MESSAGES
    COMMAND ${TODDLE_MSGFMT} --check -o ${mo} ${CMAKE_SOURCE_DIR}/po/${lang}.po
    DEPENDS ${CMAKE_SOURCE_DIR}/po/${lang}.po VERBATIM)
  list(APPEND settings_files ${mo})
endforeach()

# The entry and the metainfo: the id put in, then every translation merged in by msgfmt.
configure_file(${CMAKE_SOURCE_DIR}/src/app/settings/toddle.desktop.in ${CMAKE_BINARY_DIR}/settings-files/toddle.desktop.in @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/src/app/settings/toddle.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/settings-files/toddle.metainfo.xml.in @ONLY)
set(launcher ${share}/applications/${TODDLE_APP_ID}.desktop)
set(metainfo ${share}/metainfo/${TODDLE_APP_ID}.metainfo.xml)
add_custom_command(OUTPUT ${launcher}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${share}/applications
  COMMAND ${TODDLE_MSGFMT} --desktop --template ${CMAKE_BINARY_DIR}/settings-files/toddle.desktop.in
    -d ${CMAKE_SOURCE_DIR}/po -o ${launcher}
  DEPENDS ${CMAKE_BINARY_DIR}/settings-files/toddle.desktop.in ${po_files} ${CMAKE_SOURCE_DIR}/po/LINGUAS VERBATIM)
add_custom_command(OUTPUT ${metainfo}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${share}/metainfo
  COMMAND ${TODDLE_MSGFMT} --xml --template ${CMAKE_BINARY_DIR}/settings-files/toddle.metainfo.xml.in
    -d ${CMAKE_SOURCE_DIR}/po -o ${metainfo}
  DEPENDS ${CMAKE_BINARY_DIR}/settings-files/toddle.metainfo.xml.in ${po_files} ${CMAKE_SOURCE_DIR}/po/LINGUAS VERBATIM)
list(APPEND settings_files ${launcher} ${metainfo})

# The icon: the same figure as toddle.ico, from the art pipeline.
set(icon ${share}/icons/hicolor/scalable/apps/${TODDLE_APP_ID}.svg)
add_custom_command(OUTPUT ${icon}
  COMMAND toddle-art --app-icons ${share}/icons --name ${TODDLE_APP_ID}
  DEPENDS toddle-art VERBATIM)
list(APPEND settings_files ${icon})

add_custom_target(toddle_settings_files DEPENDS ${settings_files})
add_dependencies(toddle-settings toddle_settings_files)
# The installed translations as the window finds them from its own folder (libexec's
# TODDLE_OWN_FOLDER), so that wherever the prefix puts both it finds them: ../../share/locale.
file(RELATIVE_PATH locale_from_program /${CMAKE_INSTALL_LIBEXECDIR}/${TODDLE_OWN_FOLDER} /${CMAKE_INSTALL_LOCALEDIR})
target_compile_definitions(toddle-settings PRIVATE TODDLE_APP_ID="${TODDLE_APP_ID}"
  GETTEXT_PACKAGE="${TODDLE_TEXT_DOMAIN}" TODDLE_LOCALE_FROM_PROGRAM="${locale_from_program}")
install(DIRECTORY ${share}/ DESTINATION ${CMAKE_INSTALL_DATADIR})

# make the template of the translations again (po/toddle.pot), from the window's source, the
# entry and the metainfo: `cmake --build build/native --target toddle-pot`.
find_program(TODDLE_XGETTEXT xgettext)
if(TODDLE_XGETTEXT)
  add_custom_target(toddle-pot
    COMMAND ${TODDLE_XGETTEXT} --from-code=UTF-8 --add-comments=Translators --keyword=_ --keyword=N_
      --keyword=C_:1c,2 --keyword=ngettext:1,2 --package-name=Toddle -o ${CMAKE_SOURCE_DIR}/po/toddle.pot
      src/app/settings/main.cpp src/app/settings/toddle.desktop.in src/app/settings/toddle.metainfo.xml.in
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} VERBATIM)
endif()
