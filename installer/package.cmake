# Lays out the installer package; run by the setup_package target with PACKAGE_DIR, SETUP,
# SETUP_NAME, PROGRAM, WINDOW_LIBRARY (empty where the windows are in the program), BIN_DIR and
# WIZARD_DIR. Copies keep their permissions (and so the run bit).
set(pictures sys.dat sys1.dat sys2.dat sys5.dat sys6.dat sys7.dat sys8.dat sys9.dat sys10.dat sys11.dat
    sys12.dat sys13.dat system.dat)

file(MAKE_DIRECTORY ${PACKAGE_DIR}/files ${PACKAGE_DIR}/setup)
file(COPY_FILE ${SETUP} ${PACKAGE_DIR}/${SETUP_NAME} ONLY_IF_DIFFERENT)
file(CHMOD ${PACKAGE_DIR}/${SETUP_NAME} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY ${PROGRAM} DESTINATION ${PACKAGE_DIR}/files)
if(WINDOW_LIBRARY)
    file(COPY ${WINDOW_LIBRARY} DESTINATION ${PACKAGE_DIR}/files)
endif()

set(missing)
foreach(name ${pictures})
    if(EXISTS ${BIN_DIR}/${name})
        file(COPY ${BIN_DIR}/${name} DESTINATION ${PACKAGE_DIR}/files)
    else()
        # A stale copy would hide the gap; the installer reports the missing source as 53.
        file(REMOVE ${PACKAGE_DIR}/files/${name})
        list(APPEND missing ${name})
    endif()
endforeach()
if(missing)
    message(WARNING "The installer package lacks ${missing}: no such picture in ${BIN_DIR}")
endif()

foreach(name 118.bmp win.bmp 132.bmp)
    file(COPY ${WIZARD_DIR}/${name} DESTINATION ${PACKAGE_DIR}/setup)
endforeach()
