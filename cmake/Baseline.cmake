# One INTERFACE target carries the language level, warnings (as errors in our own builds) and
# hardening.
add_library(quillet_baseline INTERFACE)
target_compile_features(quillet_baseline INTERFACE cxx_std_20)
target_compile_options(quillet_baseline INTERFACE -Wall -Wextra -Wpedantic -fstack-protector-strong)
# The presets, the test script and CI turn this on. A plain configure leaves it off, so that a
# packager's newer compiler with a new warning still builds the program.
option(QUILLET_WERROR "Treat warnings on project code as errors" OFF)
if(QUILLET_WERROR)
  target_compile_options(quillet_baseline INTERFACE -Werror)
endif()
# Fortified string and memory calls need the optimiser; the fuzz build's AddressSanitizer
# checks those calls itself.
if(NOT QUILLET_FUZZ)
  target_compile_definitions(quillet_baseline INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
# Full RELRO: the relocation tables are read-only once the program has started.
target_link_options(quillet_baseline INTERFACE -Wl,-z,relro,-z,now)
option(QUILLET_ASSERTIONS "Bounds-checked standard library (tests)" ${QUILLET_TEST_BUILD})
if(QUILLET_ASSERTIONS)
  target_compile_definitions(quillet_baseline INTERFACE _GLIBCXX_ASSERTIONS)
endif()
target_include_directories(quillet_baseline INTERFACE ${PROJECT_SOURCE_DIR}/src)

# The environment of every test, sanitizer options included: set here and nowhere else, since a
# test's own ENVIRONMENT replaces whatever the caller of ctest exported.
set(QUILLET_TEST_ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen"
  "QTWEBENGINE_DISABLE_SANDBOX=1"
  "QUILLET_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp"
  "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp:halt_on_error=1:second_deadlock_stack=1")
if(QUILLET_TEST_BUILD)
  list(APPEND QUILLET_TEST_ENVIRONMENT "QUILLET_FAKE_MARKETPLACE=$<TARGET_FILE:fake-marketplace>")
endif()

# Registers one test executable as one CTest entry with the shared environment.
#   EXTRA_ENV: more NAME=value entries; an entry for a name already set replaces it.
#   LABELS "worker": the test runs jobs or workers and is run under ThreadSanitizer too.
function(quillet_register_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;EXTRA_ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${QUILLET_TEST_ENVIRONMENT};${T_EXTRA_ENV}"
                                          TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# Adds one GoogleTest executable as one CTest entry.
function(quillet_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;EXTRA_ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE quillet_baseline ${T_LIBS} GTest::gmock GTest::gtest_main)
  quillet_register_test(${name} LABELS ${T_LABELS} EXTRA_ENV ${T_EXTRA_ENV})
endfunction()

# Adds a test that drives the real window: GoogleTest with the one window-test main, which
# creates the application offscreen.
function(quillet_add_window_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;EXTRA_ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/window_test_main.cpp)
  target_link_libraries(${name} PRIVATE quillet_baseline ${T_LIBS} quillet_qt_test_support
                                        Qt6::Widgets GTest::gmock GTest::gtest)
  quillet_register_test(${name} LABELS ${T_LABELS} EXTRA_ENV ${T_EXTRA_ENV} TIMEOUT 300)
endfunction()
