# On Windows the stand-in for the software OpenGL module must still render when a host loads it as
# "opengl32.dll" from its folder: it exports every OpenGL and WGL entry point of the system's
# opengl32.dll and hands each call on to it. The names come from the toolchain's own import
# library, so nothing is listed by hand.
function(osa_add_opengl_forwarding_module target)
  find_library(OSA_OPENGL32_IMPORT_LIBRARY NAMES opengl32 REQUIRED)
  execute_process(COMMAND ${CMAKE_NM} --defined-only ${OSA_OPENGL32_IMPORT_LIBRARY}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot list ${OSA_OPENGL32_IMPORT_LIBRARY}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ T (gl|wgl)[A-Za-z0-9_]+" entries "${symbols}")
  set(names "")
  foreach(entry ${entries})
    string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)

  # Each entry point jumps through its own slot; an empty slot is filled on the first call.
  set(body "")
  foreach(name ${names})
    string(APPEND body
      "    \".globl ${name}\\n\"\n"
      "    \".def ${name}; .scl 2; .type 32; .endef\\n\"\n"
      "    \"${name}:\\n\"\n"
      "    \"  movq osa_slot_${name}(%rip), %rax\\n\"\n"
      "    \"  testq %rax, %rax\\n\"\n"
      "    \"  jz 1f\\n\"\n"
      "    \"  jmp *%rax\\n\"\n"
      "    \"1: leaq osa_slot_${name}(%rip), %r11\\n\"\n"
      "    \"  leaq osa_name_${name}(%rip), %rax\\n\"\n"
      "    \"  jmp osaForwardFirstCall\\n\"\n"
      "    \".data\\n.p2align 3\\nosa_slot_${name}: .quad 0\\n\"\n"
      "    \".section .rdata,\\\"dr\\\"\\nosa_name_${name}: .asciz \\\"${name}\\\"\\n\"\n"
      "    \".section .drectve\\n.ascii \\\" -export:${name}\\\"\\n.text\\n\"\n")
  endforeach()
  set(thunks ${CMAKE_CURRENT_BINARY_DIR}/${target}Thunks.cpp)
  file(WRITE ${thunks}.in "// Generated from ${OSA_OPENGL32_IMPORT_LIBRARY}.\nasm(\".text\\n\"\n${body});\n")
  configure_file(${thunks}.in ${thunks} COPYONLY)

  add_library(${target} MODULE ${OSA_SOFTWARE_MODULE_DIR}/OpenglForwarding.cpp ${thunks})
  set_target_properties(${target} PROPERTIES PREFIX "")
endfunction()
set(OSA_SOFTWARE_MODULE_DIR ${CMAKE_CURRENT_LIST_DIR})
