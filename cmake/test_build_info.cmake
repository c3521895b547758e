# Checks build_info.cmake's day: SOURCE_DATE_EPOCH is honoured and the day
# has no leading zero.   cmake -DSCRIPT=... -DOUT=... -P test_build_info.cmake
foreach(pair "1633305600=4-october-2021" "1798761600=1-january-2027" "1766275200=21-december-2025")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 epoch)
  list(GET pair 1 expected)
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  file(REMOVE "${OUT}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DOUT=${OUT} -DVERSION=9.9.9 -DPLATFORM=Linux -P ${SCRIPT}
                  RESULT_VARIABLE rc)
  file(READ "${OUT}" text)
  if(NOT rc EQUAL 0 OR NOT text MATCHES "#define VX_BUILD_DATE \"${expected}\"\n"
     OR NOT text MATCHES "#define VX_BUILD_PLATFORM \"linux\"\n")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH=${epoch}: expected ${expected}, got:\n${text}")
  endif()
endforeach()
