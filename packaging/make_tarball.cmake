# Makes a release tarball (cmake -D FILES=<list file> -P make_tarball.cmake):
# <NAME>/bin/ the programs, stripped; share/man/man1/ their pages;
# share/doc/quotecheck/ the README, copyright, libraries.txt (the libraries
# built into the programs, with the Debian packages they came from) and
# examples/ (the EXAMPLES directory's tree).
include(${FILES})
file(REMOVE_RECURSE ${STAGE})
set(top ${STAGE}/${NAME})
set(doc ${top}/share/doc/quotecheck)
file(MAKE_DIRECTORY ${top}/bin ${top}/share/man/man1 ${doc}/examples)
foreach(program IN LISTS PROGRAMS)
  get_filename_component(name ${program} NAME)
  execute_process(COMMAND ${STRIP} -o ${top}/bin/${name} ${program} COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD ${top}/bin/${name} PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(readable FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY ${PAGES} DESTINATION ${top}/share/man/man1 ${readable})
file(COPY ${DOCS} DESTINATION ${doc} ${readable})
# The examples directory's contents, one subdirectory per monitoring system.
file(COPY ${EXAMPLES}/ DESTINATION ${doc}/examples ${readable})

# Each library the static programs carry: the file the compiler linked (or
# compiled in), the Debian package that holds it and that package's version
# now, when the programs were just linked. An entry of CARRIED reads
# "<library>|<file>|<programs>"; <file> is found as the compiler finds it, or
# is a path.
set(text "The libraries built into the programs of ${NAME}, as the build machine's
Debian packages held them when the programs were linked. The programs carry
their own copies: a security fix to any of these libraries reaches them only
through a new tarball.

")
foreach(entry IN LISTS CARRIED)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 library)
  list(GET parts 1 file)
  list(GET parts 2 users)
  if(NOT IS_ABSOLUTE "${file}")
    execute_process(COMMAND ${COMPILER} -print-file-name=${file}
      OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REAL_PATH "${file}" file)
  execute_process(COMMAND dpkg-query --search ${file}
    OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # "<package>[:<arch>][, <another>...]: <path>": the first package.
  string(REGEX MATCH "^[^ ,]+" package "${owner}")
  string(REGEX REPLACE ":$" "" package "${package}")
  execute_process(COMMAND dpkg-query --show --showformat=\${Version} ${package}
    OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # The upstream version: the Debian one without its epoch and revision.
  string(REGEX REPLACE "^[0-9]+:|-[^-]*$" "" upstream "${version}")
  string(APPEND text "${library} ${upstream}: ${package} ${version}, in ${users}\n")
endforeach()
file(WRITE ${doc}/libraries.txt "${text}")
file(CHMOD ${doc}/libraries.txt ${readable})
file(CHMOD_RECURSE ${STAGE} DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The same files give the same tarball: fixed times, owner and order (GNU tar).
execute_process(COMMAND tar --create "--use-compress-program=gzip -9n" --file=${OUTPUT} --sort=name --mtime=@0
    --owner=0 --group=0 --numeric-owner ${NAME}
  WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)
