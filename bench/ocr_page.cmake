folivan_benchmark(ocr_page folivan_ocr folivan_pdf folivan_storage folivan_imaging folivan_testsupport)
target_sources(ocr_page PRIVATE ${CMAKE_SOURCE_DIR}/tests/ocr/DrawnPage.cpp)
