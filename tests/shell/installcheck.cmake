# Installs the build into a fresh temporary prefix and runs the installed programs, as a user
# would after `cmake --install`. Arguments: -DBUILD_DIR=... -DWORK_DIR=...
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed (${rc}): ${err}")
endif()

foreach(f bin/quorvel bin/quorvel-sim share/applications/quorvel.desktop
          share/icons/hicolor/128x128/apps/quorvel.png
          share/quorvel/skins/frmStyle1.qss share/quorvel/skins/frmStyle2.qss
          share/quorvel/skins/frmStyle3.qss share/quorvel/skins/frmStyle10.qss)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

file(READ "${prefix}/share/applications/quorvel.desktop" desktop)
foreach(line "Name=Quorvel模擬教學系統" "Exec=quorvel" "Icon=quorvel" "Categories=Office;Finance;Education;")
  string(FIND "${desktop}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()

# The installed client, offscreen and with an empty home: it prints its version and ends.
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{HOME} "${WORK_DIR}/home")
file(MAKE_DIRECTORY "${WORK_DIR}/home")
execute_process(COMMAND "${prefix}/bin/quorvel" --version RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 20)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^quorvel [0-9]+\\.[0-9]+")
  message(FATAL_ERROR "quorvel --version: rc ${rc}, out '${out}', err '${err}'")
endif()
execute_process(COMMAND "${prefix}/bin/quorvel" --help RESULT_VARIABLE rc OUTPUT_VARIABLE out TIMEOUT 20)
if(NOT rc EQUAL 0 OR NOT out MATCHES "--web-host" OR NOT out MATCHES "--version")
  message(FATAL_ERROR "quorvel --help: rc ${rc}, out '${out}'")
endif()
execute_process(COMMAND "${prefix}/bin/quorvel-sim" --version RESULT_VARIABLE rc OUTPUT_VARIABLE out TIMEOUT 20)
if(NOT rc EQUAL 0 OR NOT out MATCHES "quorvel-sim [0-9]")
  message(FATAL_ERROR "quorvel-sim --version: rc ${rc}, out '${out}'")
endif()
execute_process(COMMAND "${prefix}/bin/quorvel-sim" --help RESULT_VARIABLE rc OUTPUT_VARIABLE out TIMEOUT 20)
if(NOT rc EQUAL 0 OR NOT out MATCHES "--trading-port")
  message(FATAL_ERROR "quorvel-sim --help: rc ${rc}, out '${out}'")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "installed programs answer --version and --help")
