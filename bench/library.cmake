# Named apart from its source: a target "library" would be shadowed by the build's library/ folder.
add_executable(library_bench ${CMAKE_SOURCE_DIR}/bench/library.cpp)
target_link_libraries(library_bench PRIVATE folivan_libraryui folivan_ocr folivan_testsupport benchmark::benchmark)
