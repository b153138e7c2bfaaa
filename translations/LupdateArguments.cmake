# The lupdate arguments (without -ts) that build the library's source catalogue; shared by the
# update target and by the test that checks the committed catalogue is current. Without line
# locations the file changes only when a text does.
get_filename_component(OSA_LIBRARY_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../App/OpenglSwitcherAPI ABSOLUTE)
set(OSA_LUPDATE_ARGUMENTS
  -silent -no-obsolete -locations none -source-language en -extensions cpp,h
  -recursive ${OSA_LIBRARY_SOURCE_DIR})
set(OSA_TRANSLATION_CATALOGUE ${CMAKE_CURRENT_LIST_DIR}/OpenglSwitcherAPI.ts)
