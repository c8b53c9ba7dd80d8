# The zip as a player downloads it, unpacked and looked at:
#   cmake -DZIP=... -DNAME=kestrune-<version>-win64 -DOBJDUMP=... -DWORK=... -P zip_test.cmake
# One folder holding kestrune.exe, README.txt and LICENSE.txt and nothing
# else; the texts with CR LF line ends, and README.txt without the
# developers' words; kestrune.exe stripped and still with its one manifest.
# Prints "skipped: ..." (which CTest counts as a skip) until make windows has
# built the zip.

if(NOT EXISTS "${ZIP}")
    message("skipped: the Windows zip is packed once make windows has built the static Qt for Windows (no ${ZIP})")
    return()
endif()

file(REMOVE_RECURSE "${WORK}")
file(ARCHIVE_EXTRACT INPUT "${ZIP}" DESTINATION "${WORK}")
file(GLOB_RECURSE files LIST_DIRECTORIES true RELATIVE "${WORK}" "${WORK}/*")
list(SORT files)
set(expected "${NAME}" "${NAME}/LICENSE.txt" "${NAME}/README.txt" "${NAME}/kestrune.exe")
if(NOT files STREQUAL expected)
    message(FATAL_ERROR "the zip holds\n  ${files}\ninstead of\n  ${expected}")
endif()

set(failures "")
foreach(text README.txt LICENSE.txt)
    # As bytes (file(READ) as text drops the CRs): " 4d 49 ... 0d 0a ".
    file(READ "${WORK}/${NAME}/${text}" hex HEX)
    string(REGEX REPLACE "(..)" " \\1" bytes "${hex}")
    # Every line ends in CR LF: with the pairs taken out no CR and no LF is
    # left, and the last line ends too.
    string(REPLACE " 0d 0a" "" bare "${bytes}")
    string(FIND "${bare}" " 0d" cr)
    string(FIND "${bare}" " 0a" lf)
    if(NOT cr EQUAL -1 OR NOT lf EQUAL -1 OR NOT bytes MATCHES " 0d 0a$")
        string(APPEND failures "${text} has lines that do not end in CR LF\n")
    endif()
endforeach()

file(READ "${WORK}/${NAME}/README.txt" readme)
string(TOLOWER "${readme}" lower)
foreach(word cmake ctest "make test" "make windows" "make run" ".sh" mingw wine debian apt-get "readme.md" "build/" "@")
    string(FIND "${lower}" "${word}" at)
    if(NOT at EQUAL -1)
        string(APPEND failures "README.txt speaks of \"${word}\", which is for developers or left unconfigured\n")
    endif()
endforeach()
# And it tells a player what a player needs.
foreach(needed "kestrune.exe" "Kestrune.cfg" "sw.exe" "voidsw.exe" "Setup" "Make changes" "Save changes" "--help")
    string(FIND "${readme}" "${needed}" at)
    if(at EQUAL -1)
        string(APPEND failures "README.txt does not mention ${needed}\n")
    endif()
endforeach()

# The resource section, as the loader reads it: type 24 (RT_MANIFEST) with
# the one name 1, printed right after it by objdump, which walks the tree in
# order.
execute_process(COMMAND "${OBJDUMP}" -p "${WORK}/${NAME}/kestrune.exe" OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    string(APPEND failures "${OBJDUMP} -p could not read kestrune.exe\n")
elseif(NOT headers MATCHES "Entry: ID: 0x000018, Value: 0x[0-9a-f]+\n[0-9a-f]+ +Name Table:[^\n]* IDs: 1\n[0-9a-f]+ +Entry: ID: 0x000001,")
    string(APPEND failures "kestrune.exe in the zip has not exactly one manifest, resource 1\n")
endif()
execute_process(COMMAND "${OBJDUMP}" -h "${WORK}/${NAME}/kestrune.exe" OUTPUT_VARIABLE sections)
if(sections MATCHES "\\.debug_")
    string(APPEND failures "kestrune.exe in the zip is not stripped\n")
endif()

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
message("the zip ${ZIP}: ${files}")
