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

if(TARGET quorlet)
  target_link_libraries(quorlet PRIVATE quorlet_audio_pulse quorlet_output_x11)
endif()

# The device tests drive the real libraries; the test executables exist once tests/ is read.
if(TARGET audio_integration_tests)
  target_link_libraries(audio_integration_tests PRIVATE quorlet_audio_pulse)
endif()
if(TARGET output_integration_tests)
  target_link_libraries(output_integration_tests PRIVATE quorlet_output_x11)
  # A GTK window with one text field, the application the paste and copy tests type into.
  pkg_check_modules(GTK3 IMPORTED_TARGET gtk+-3.0)
  if(GTK3_FOUND)
    add_executable(quorlet-test-text-window
                   ${PROJECT_SOURCE_DIR}/tests/output/text_window/text_window.cpp)
    target_link_libraries(quorlet-test-text-window PRIVATE PkgConfig::GTK3)
    add_dependencies(output_integration_tests quorlet-test-text-window)
    target_compile_definitions(output_integration_tests
                               PRIVATE QUORLET_TEXT_WINDOW="$<TARGET_FILE:quorlet-test-text-window>")
  endif()
endif()
