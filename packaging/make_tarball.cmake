# Makes a release tarball (cmake -D FILES=<list file> -P make_tarball.cmake):
# <NAME>/bin/ the programs, stripped; share/man/man1/ their pages;
# share/doc/quotecheck/ the README, copyright and examples/ (the EXAMPLES directory's tree).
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
file(CHMOD_RECURSE ${STAGE} DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The same files give the same tarball: fixed times, owner and order (GNU tar).
execute_process(COMMAND tar --create "--use-compress-program=gzip -9n" --file=${OUTPUT} --sort=name --mtime=@0
    --owner=0 --group=0 --numeric-owner ${NAME}
  WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)
