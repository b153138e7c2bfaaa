# The start-up check: probe, failure counter, problem device list, error dialog steps and follow-ups.
target_sources(osa_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OpenglInitializer.h
  ${CMAKE_CURRENT_LIST_DIR}/OpenglInitializer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DevicesListDownload.h
  ${CMAKE_CURRENT_LIST_DIR}/DevicesListDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DevicesListScan.h
  ${CMAKE_CURRENT_LIST_DIR}/DevicesListScan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DevicesListValidators.h
  ${CMAKE_CURRENT_LIST_DIR}/DevicesListValidatorsFile.h
  ${CMAKE_CURRENT_LIST_DIR}/DevicesListValidatorsFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegularFile.h
  ${CMAKE_CURRENT_LIST_DIR}/RegularFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CheckRecord.h
  ${CMAKE_CURRENT_LIST_DIR}/CheckRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpenglDiagnostics.cpp)
# The fetch itself needs the network stack: it goes into a part of its own.
target_sources(osa_list_fetch_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DevicesListFetch.h
  ${CMAKE_CURRENT_LIST_DIR}/DevicesListFetch.cpp)
