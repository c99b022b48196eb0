# Lays out and zips the Windows archive; run by the setup_package_zip target with PACKAGE_DIR (the
# installer package), STAGE_DIR, TOP (the archive's one folder), TEXTS (README.txt|NOTICES.txt),
# LICENCES (from|name|from|name...), ZIP, ZIP_PROGRAM and EPOCH. The same inputs give the same bytes: files in
# sorted order, one time stamp, fixed permissions, texts as Windows' Notepad reads them.
string(REPLACE "|" ";" TEXTS "${TEXTS}")
string(REPLACE "|" ";" LICENCES "${LICENCES}")
set(top ${STAGE_DIR}/${TOP})
file(REMOVE_RECURSE ${STAGE_DIR})
file(MAKE_DIRECTORY ${top}/licences)
file(COPY ${PACKAGE_DIR}/ DESTINATION ${top})

# UTF-8 with a byte order mark and CR LF line ends.
string(ASCII 239 187 191 bom)
function(windows_text from to)
    file(READ ${from} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${to} "${bom}${text}")
endfunction()
foreach(text ${TEXTS})
    get_filename_component(name ${text} NAME)
    windows_text(${text} ${top}/${name})
endforeach()
list(LENGTH LICENCES count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET LICENCES ${i} from)
    list(GET LICENCES ${j} name)
    windows_text(${from} ${top}/licences/${name})
endforeach()

file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${STAGE_DIR} ${top}/*)
list(SORT entries)
foreach(entry ${entries})
    if(entry MATCHES "\\.exe$")
        file(CHMOD ${STAGE_DIR}/${entry} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
            GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
        file(CHMOD ${STAGE_DIR}/${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
endforeach()
# Info-ZIP without extra fields (-X: no owner's user and group numbers, no Unix times): each
# entry keeps only its DOS time, in UTC, and its permissions.
foreach(entry ${entries})
    execute_process(COMMAND touch -d @${EPOCH} ${STAGE_DIR}/${entry})
endforeach()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -X -D -q ${ZIP} ${entries}
    WORKING_DIRECTORY ${STAGE_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Zipping ${ZIP} failed: ${status}")
endif()
