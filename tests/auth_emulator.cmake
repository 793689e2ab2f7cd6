# The Firebase Auth emulator as a ctest fixture: started once before the tests that need it
# (every test whose name contains "emulator") and stopped after them.
set(_auth_emulator_state ${CMAKE_BINARY_DIR}/auth-emulator)
add_test(NAME auth_emulator_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/auth-emulator start ${_auth_emulator_state})
add_test(NAME auth_emulator_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/auth-emulator stop ${_auth_emulator_state})
set_tests_properties(auth_emulator_start PROPERTIES FIXTURES_SETUP auth_emulator TIMEOUT 180)
set_tests_properties(auth_emulator_stop PROPERTIES FIXTURES_CLEANUP auth_emulator)
get_directory_property(_all_tests TESTS)
foreach(_test IN LISTS _all_tests)
  if(_test MATCHES "emulator" AND NOT _test MATCHES "^auth_emulator_(start|stop)$")
    set_property(TEST ${_test} APPEND PROPERTY FIXTURES_REQUIRED auth_emulator)
    set_property(TEST ${_test} APPEND PROPERTY ENVIRONMENT "TALLYFOX_AUTH_EMULATOR_STATE=${_auth_emulator_state}")
  endif()
endforeach()
