# Implementation switching, in the switching part: the switcher object, its download, module intake and launch.
target_sources(osa_switching_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Win/OpenglSwitcherImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/Win/OpenglSwitcherImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Win/SwitchDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Win/SwitchIntake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Win/ModuleIntake.h
  ${CMAKE_CURRENT_LIST_DIR}/Win/ModuleIntake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Win/SwitcherLaunch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Win/SwitchLog.h)
