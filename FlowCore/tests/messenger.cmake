plotara_test(NAME flowcore_messenger_tests TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessengerTest.cpp
  LIBS FlowCore)
