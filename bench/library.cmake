# Named apart from its source: a target "library" would be shadowed by the build's library/ folder.
add_executable(library_bench ${CMAKE_SOURCE_DIR}/bench/library.cpp)
folivan_benchmark_code(library_bench folivan_libraryui folivan_ocr folivan_testsupport)
