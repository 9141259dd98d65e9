# One library per layer, each seeing only its own headers and those of the
# layers it links, so that an include of a layer above fails to compile:
#
#   cmd -> timeentries -> store -> platform
#   cmd -> config -> platform
#
# A layer's headers are included from the repository root ("store/db.h").
# For each layer the build tree holds a folder with one entry, a link named
# after the layer pointing at its sources; that folder is the layer's only
# include directory, and linking a layer passes it on to the layers above.
# *_test.cpp files and testing/ folders are not part of a layer: they go to
# the test binary and its fakes library, which see every layer.
set(KAVO_LAYERS platform store timeentries config cmd)
set(kavo_deps_platform)
set(kavo_deps_store kavo_platform)
set(kavo_deps_timeentries kavo_store)
set(kavo_deps_config kavo_platform)
set(kavo_deps_cmd kavo_timeentries kavo_config)

set(KAVO_TEST_SOURCES)
set(KAVO_TESTING_SOURCES)
foreach(layer IN LISTS KAVO_LAYERS)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${layer}/*.cpp")
  set(sources)
  foreach(f IN LISTS found)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND KAVO_TEST_SOURCES ${f})
    elseif(f MATCHES "/testing/")
      list(APPEND KAVO_TESTING_SOURCES ${f})
    elseif(f MATCHES "/cmd/main\\.cpp$")
      # the executable's entry point
    else()
      list(APPEND sources ${f})
    endif()
  endforeach()
  set(include_dir "${PROJECT_BINARY_DIR}/layers/${layer}")
  file(MAKE_DIRECTORY "${include_dir}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${layer}" "${include_dir}/${layer}" SYMBOLIC)
  add_library(kavo_${layer} STATIC ${sources})
  target_include_directories(kavo_${layer} PUBLIC "${include_dir}")
  target_link_libraries(kavo_${layer} PUBLIC ${kavo_deps_${layer}})
  kavo_warnings(kavo_${layer})
endforeach()

# Everything kavo is made of, for the executable, the companion programs,
# the tests, the fuzz targets and the benchmarks.
add_library(kavo_core INTERFACE)
target_link_libraries(kavo_core INTERFACE kavo_cmd)
