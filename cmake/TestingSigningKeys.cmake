# A testing build signs its modules with key pairs of its own, made here at configure time with
# openssl and kept in the build folder, never in the sources: "first" and "second" are pinned, as a
# maker rotating keys would pin both; "unknown" is a maker's key this build does not know.
# Sets OSA_TEST_SIGNING_KEYS (the folder of <name>.pem) and puts the two pinned public keys before
# any configured in OPENGL_SWITCHER_TRUSTED_ED25519.
find_program(OSA_OPENSSL openssl REQUIRED)
set(OSA_TEST_SIGNING_KEYS ${CMAKE_BINARY_DIR}/signing-keys)
file(MAKE_DIRECTORY ${OSA_TEST_SIGNING_KEYS})

function(osa_testing_public_key name out)
  set(pem ${OSA_TEST_SIGNING_KEYS}/${name}.pem)
  if(NOT EXISTS ${pem})
    execute_process(COMMAND ${OSA_OPENSSL} genpkey -algorithm ed25519 -out ${pem}.new
                    RESULT_VARIABLE failed ERROR_VARIABLE error)
    if(failed)
      message(FATAL_ERROR "openssl cannot make the testing signing key ${name}: ${error}")
    endif()
    file(RENAME ${pem}.new ${pem})
  endif()
  execute_process(COMMAND ${OSA_OPENSSL} pkey -in ${pem} -pubout -outform DER -out ${OSA_TEST_SIGNING_KEYS}/${name}.der
                  RESULT_VARIABLE failed ERROR_VARIABLE error)
  file(READ ${OSA_TEST_SIGNING_KEYS}/${name}.der der HEX)
  string(LENGTH "${der}" length)
  if(failed OR NOT length EQUAL 88)
    message(FATAL_ERROR "openssl gives no Ed25519 public key for ${pem}: ${error}")
  endif()
  # The DER form is a 12-byte header, then the 32 bytes of the key.
  string(SUBSTRING "${der}" 24 64 key)
  set(${out} ${key} PARENT_SCOPE)
endfunction()

osa_testing_public_key(first osa_first_key)
osa_testing_public_key(second osa_second_key)
osa_testing_public_key(unknown osa_unknown_key)
set(OPENGL_SWITCHER_TRUSTED_ED25519 ${osa_first_key} ${osa_second_key} ${OPENGL_SWITCHER_TRUSTED_ED25519})
