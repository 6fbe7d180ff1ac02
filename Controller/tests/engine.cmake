# Packet queues and the processor.
plotara_test(NAME controller_engine_tests TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PacketQueueTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ProcessorTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RingBufferTest.cpp
  LIBS Controller)
