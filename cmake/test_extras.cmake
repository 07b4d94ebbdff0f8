# Called by tests/CMakeLists.txt for every test executable: tests reach the platform through
# the in-memory fakes; the platform's own tests also exercise the Linux forms.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 libsecret-1)

function(quorlet_link_test_extras target module)
  target_link_libraries(${target} PRIVATE quorlet_platform_fake)
  # A module with a library of its own outside the core (quorlet_app) links it.
  if(TARGET quorlet_${module})
    target_link_libraries(${target} PRIVATE quorlet_${module})
  endif()
  if(target STREQUAL "app_integration_tests")
    add_dependencies(${target} quorlet)
    target_compile_definitions(${target} PRIVATE QUORLET_EXECUTABLE="$<TARGET_FILE:quorlet>")
    target_link_libraries(${target} PRIVATE PkgConfig::X11)
  endif()
  if(module STREQUAL "platform")
    target_link_libraries(${target} PRIVATE quorlet_platform_linux PkgConfig::GIO)
  endif()
  # The backend client's tests talk real HTTP to peers they start on loopback.
  if(module MATCHES "^(net|polish|supabase|auth|coordinator|commands)$")
    target_link_libraries(${target} PRIVATE quorlet_http_curl PkgConfig::HTTPLIB)
    # Their integration tests run the real backend stand-in.
    if(target MATCHES "_integration_tests$" AND QUORLET_SERVER)
      target_compile_definitions(${target} PRIVATE QUORLET_SERVER_EXE="$<TARGET_FILE:quorlet-server>")
      add_dependencies(${target} quorlet-server)
    endif()
  endif()
endfunction()
