# The entry point of a 32-bit DLL that does nothing: a module built for the wrong kind of process.
.text
.globl _DllMainCRTStartup@12
_DllMainCRTStartup@12:
  movl $1, %eax
  ret $12
