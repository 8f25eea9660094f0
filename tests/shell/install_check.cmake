# Installs the build into a scratch prefix and checks what a desktop needs:
# the program, its desktop entry and its icon; never the WebDriver build.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(expected bin/verandel-desktop
                 libexec/verandel-desktop/verandel-site-request
                 share/applications/fr.verandel.Desktop.desktop
                 share/icons/hicolor/128x128/apps/fr.verandel.Desktop.png)
  if(NOT EXISTS "${PREFIX}/${expected}")
    message(FATAL_ERROR "missing after install: ${expected}")
  endif()
endforeach()
if(EXISTS "${PREFIX}/bin/verandel-desktop-webdriver")
  message(FATAL_ERROR "the WebDriver build must not be installed")
endif()
file(READ "${PREFIX}/share/applications/fr.verandel.Desktop.desktop" entry)
foreach(line "Exec=verandel-desktop" "Icon=fr.verandel.Desktop" "Type=Application")
  string(FIND "${entry}" "${line}\n" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
