# Drives the real program under its own X server, with the journeys' desktop, view report reader and
# library filler.
find_package(X11 REQUIRED)
add_executable(library_window ${CMAKE_SOURCE_DIR}/bench/library_window.cpp
               ${CMAKE_SOURCE_DIR}/tests/journeys/XDesktop.cpp ${CMAKE_SOURCE_DIR}/tests/journeys/ShownViews.cpp)
folivan_benchmark_code(library_window folivan_testsupport platform_graphics platform_data X11::X11 X11::Xtst)
target_compile_definitions(library_window PRIVATE FOLIVAN_PROGRAM="$<TARGET_FILE:folivan>"
                                                  LIBRARY_FILLER="$<TARGET_FILE:journey_library_filler>")
add_dependencies(library_window folivan journey_library_filler)
# X's macros (None, Bool) must not meet the test headers in one unit.
set_target_properties(library_window PROPERTIES UNITY_BUILD OFF)
