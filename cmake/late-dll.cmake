# Makes a delay-import library for one system DLL: the program links it
# instead of the DLL's import library, and the DLL is loaded on the first
# call of one of its functions rather than at the program's start.
#   cmake -DNM=... -DDLLTOOL=... -DIMPLIB=<import library> -DDLL=<name.dll>
#         -DOUT=<library to make> -P late-dll.cmake
execute_process(COMMAND ${NM} -g --defined-only ${IMPLIB} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[0-9a-fA-F]+ T [A-Za-z_][A-Za-z0-9_@]*" functions "${symbols}")
set(def "LIBRARY ${DLL}\nEXPORTS\n")
set(seen)
foreach(f ${functions})
  string(REGEX REPLACE "^[0-9a-fA-F]+ T " "" name "${f}")
  list(FIND seen "${name}" known)
  if(known EQUAL -1)
    list(APPEND seen "${name}")
    string(APPEND def "${name}\n")
  endif()
endforeach()
file(WRITE ${OUT}.def "${def}")
execute_process(COMMAND ${DLLTOOL} --input-def ${OUT}.def --output-delaylib ${OUT} --dllname ${DLL}
  COMMAND_ERROR_IS_FATAL ANY)
