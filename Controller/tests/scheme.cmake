# Scheme files, nodes, wires and the node life cycle, with node classes built into the test.
plotara_test(NAME controller_scheme_tests TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SchemeManagerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TestNodes.cpp
  LIBS Controller ZLIB::ZLIB)
