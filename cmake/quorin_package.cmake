# quorin_package(<target> [DEPS <targets...>] [TEST_DEPS <targets...>])
#
# One folder = one package = one static library. The library holds every
# .cc of the folder except *_test.cc; the tests of the folder form one
# GoogleTest executable, <target>_test, registered with ctest.
function(quorin_package target)
  cmake_parse_arguments(PKG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB pkg_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  file(GLOB pkg_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  if(pkg_tests)
    list(REMOVE_ITEM pkg_sources ${pkg_tests})
  endif()
  if(pkg_sources)
    add_library(${target} STATIC ${pkg_sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} ${scope} ${PKG_DEPS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY QUORIN_PACKAGES ${target})

  if(QUORIN_TESTS AND pkg_tests)
    add_executable(${target}_test ${pkg_tests})
    target_link_libraries(${target}_test PRIVATE ${target} ${PKG_TEST_DEPS}
      GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${target}_test
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "QUORIN_TESTDATA=${CMAKE_SOURCE_DIR}/testdata"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# quorin_program(<target> <sources...> DEPS <targets...>)
function(quorin_program target)
  cmake_parse_arguments(PRG "" "" "DEPS" ${ARGN})
  add_executable(${target} ${PRG_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${PRG_DEPS})
  # Programs land at the top of the build tree: build/release/quorin.
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
