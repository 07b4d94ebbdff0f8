# The Linux forms of the device interfaces, each in its own library so that only the
# programs that drive real devices link PulseAudio or X11: the microphone on PulseAudio,
# the clipboard, synthetic keys and the foreground window on X11.
pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(X11_OUTPUT REQUIRED IMPORTED_TARGET x11 xtst)

set(devices_dir ${PROJECT_SOURCE_DIR}/src/platform/linux)
add_library(quorlet_audio_pulse STATIC ${devices_dir}/pulse/pulse_audio_host.cpp)
target_link_libraries(quorlet_audio_pulse PUBLIC quorlet_core PkgConfig::LIBPULSE)

file(GLOB x11_output_sources CONFIGURE_DEPENDS ${devices_dir}/x11/*.cpp)
add_library(quorlet_output_x11 STATIC ${x11_output_sources})
target_link_libraries(quorlet_output_x11 PUBLIC quorlet_core PRIVATE PkgConfig::X11_OUTPUT)

# The program and the device tests drive the real libraries; so do whole dictations, in a test
# and, against the backend stand-in, in a benchmark. Their executables exist once this file is
# read.
set(dictation_targets coordinator_integration_tests)
if(QUORLET_SERVER)
  list(APPEND dictation_targets quorlet-bench)
endif()
function(quorlet_link_devices target)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE ${ARGN})
  endif()
endfunction()
quorlet_link_devices(quorlet quorlet_audio_pulse quorlet_output_x11)
quorlet_link_devices(quorlet-cli quorlet_audio_pulse quorlet_output_x11)
quorlet_link_devices(audio_integration_tests quorlet_audio_pulse)
quorlet_link_devices(output_integration_tests quorlet_output_x11)
foreach(target IN LISTS dictation_targets)
  quorlet_link_devices(${target} quorlet_audio_pulse quorlet_output_x11)
endforeach()

# A GTK window with one text field, the application that pastes, copies and dictations type
# into.
set(text_window_users)
foreach(target IN ITEMS output_integration_tests ${dictation_targets})
  if(TARGET ${target})
    list(APPEND text_window_users ${target})
  endif()
endforeach()
if(text_window_users)
  pkg_check_modules(GTK3 IMPORTED_TARGET gtk+-3.0)
endif()
if(text_window_users AND GTK3_FOUND)
  add_executable(quorlet-test-text-window
                 ${PROJECT_SOURCE_DIR}/tests/output/text_window/text_window.cpp)
  target_link_libraries(quorlet-test-text-window PRIVATE PkgConfig::GTK3)
  foreach(target IN LISTS text_window_users)
    add_dependencies(${target} quorlet-test-text-window)
    target_compile_definitions(${target}
                               PRIVATE QUORLET_TEXT_WINDOW="$<TARGET_FILE:quorlet-test-text-window>")
  endforeach()
endif()
