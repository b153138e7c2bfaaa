# The error dialog: its window, remedies and message texts.
target_sources(osa_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OpenglErrorDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/OpenglErrorDialog.cpp)
