# The Windows build: the folders that have their Windows backends so far and their unit tests,
# which ctest runs under wine (cmake/mingw-w64.cmake sets the emulator).
find_package(Threads REQUIRED)
# The window's icons are a resource script.
enable_language(RC)

# Header-only libraries of the Linux system, seen by the cross compiler through a folder of
# their own (never /usr/include itself, whose C library headers are Linux's).
set(LANHE_WINDOWS_HEADERS ${CMAKE_BINARY_DIR}/windows-headers)
file(MAKE_DIRECTORY ${LANHE_WINDOWS_HEADERS})
if(NOT IS_SYMLINK ${LANHE_WINDOWS_HEADERS}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${LANHE_WINDOWS_HEADERS}/nlohmann SYMBOLIC)
endif()
# SQLite's C interface, for the declarations alone: the engine is the system's winsqlite3.dll,
# which the ledger loads at run time.
if(NOT IS_SYMLINK ${LANHE_WINDOWS_HEADERS}/sqlite3.h)
    file(CREATE_LINK /usr/include/sqlite3.h ${LANHE_WINDOWS_HEADERS}/sqlite3.h SYMBOLIC)
endif()
add_library(lanhe_windows_headers INTERFACE)
target_include_directories(lanhe_windows_headers SYSTEM INTERFACE ${LANHE_WINDOWS_HEADERS})

add_subdirectory(src)

enable_testing()
# GoogleTest from Debian's source package, built with the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# One test program per folder; each run of one is a ctest test of its own, under wine in a
# fresh prefix (which costs seconds, so the cases of a program share one run).
# Linux's own tests (name_linux_test.cpp) and these, which hold to what Windows does not
# have, run on Linux only; their Windows counterparts are name_windows_test.cpp:
set(linux_only_tests
    # the C library's zone and locale (TZ, LC_ALL): Windows reads the system's own settings
    script/wx_time_test.cpp
    # the SDL2_mixer output: winmm's has audio_output_windows_test
    platform/audio_output_test.cpp
    # desktop entries in the XDG autostart folder: on Windows a value of the Run key
    platform/autostart_test.cpp
    # the XDG folders, file modes, owners and the socket's name limit: on Windows the known
    # folders and a named pipe
    platform/program_files_test.cpp
    # file modes, links of other users, mkostemp's temporaries: on Windows ReplaceFileW
    platform/replace_file_test.cpp)
list(TRANSFORM linux_only_tests PREPEND ${CMAKE_SOURCE_DIR}/tests/)
# Of http, the tests of its portable pieces and the Windows counterparts of those that need
# the local servers of the Linux suite (POSIX sockets, OpenSSL).
set(http_tests cookies_test response_cookies_test url_parts_test page_charset_test
    request_routines_windows_test)
# Of session, the tests of what it reads and keeps; the rest talk to the local HTTPS servers of
# the Linux suite (cpp-httplib on OpenSSL and POSIX sockets) or check the file modes and links
# of the stored session's file (session_store_test; on Windows session_store_windows_test).
set(session_tests identifiers_test reply_values_test session_fields_test stored_session_test
    sync_reply_test session_store_windows_test)
# Of voice, the tests of its pieces that need no request and the queue's on the fake clock;
# the rest ask the local speech and sandbox servers of the Linux suite (cpp-httplib on OpenSSL
# and POSIX sockets), or check clips against OpenSSL's MD5 in a folder of mkdtemp's
# (voice_fixture.h: clip_cache_test), or speak through espeak-ng (local_voice_test).
set(voice_tests spoken_amount_test clip_words_test wav_clip_test clip_join_test
    local_voice_text_test local_voice_windows_test announcement_queue_test)
# The fakes of tests/support that those tests use and that build for Windows.
set(voice_support fake_clock)
# Of monitor, the tests on the fake receipt source, clock and window. Under wine 8, which has
# no winsqlite3.dll, the ledger runs in its fault mode (receipts held in memory), so the tests
# that read the ledger's rows back run on Linux only: ledger_rows_test, list_receipts_test,
# sign_in_watch_test (its unwatched periods), receipt_key_test (SQLiteCpp), and of the fake
# source's tests the one that reads the day's rows; monitor_loop_test talks to the local
# HTTPS servers and the sandbox.
set(monitor_tests disconnected_caption_test receipt_notice_test sync_backoff_test
    sync_outage_test watch_status_test monitor_on_fake_source_test receipt_rows_test)
set(monitor_support fake_clock fake_receipt_source)
set(monitor_linux_only_cases MonitorOnFakeSource.ListsEachReceiptOnceInTheOrderTheyCame)
# Of program, the restart's batch file (the rest of its tests are the Linux program's, in app).
set(program_tests restart_program_windows_test)
# Of the ledger, its engine's, and the ledger's own once platform's log (which the ledger
# writes to) builds for Windows.
set(ledger_tests sqlite_engine_test sqlite_engine_windows_test backup_without_engine_windows_test)
get_target_property(platform_sources lanhe_platform SOURCES)
if(platform_sources MATCHES "/log\\.cpp")
    list(APPEND ledger_tests ledger_engine_missing_windows_test)
endif()
foreach(folder text platform http script session voice ledger monitor program)
    file(GLOB folder_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
    list(FILTER folder_tests EXCLUDE REGEX "_linux_test\\.cpp$")
    list(REMOVE_ITEM folder_tests ${linux_only_tests})
    if(DEFINED ${folder}_tests)
        list(TRANSFORM ${folder}_tests REPLACE "(.+)" "${CMAKE_SOURCE_DIR}/tests/${folder}/\\1.cpp"
             OUTPUT_VARIABLE folder_tests)
    endif()
    set(target lanhe_${folder}_tests)
    add_executable(${target} ${folder_tests})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    if(DEFINED ${folder}_support)
        list(TRANSFORM ${folder}_support REPLACE "(.+)" "${CMAKE_SOURCE_DIR}/tests/support/\\1.cpp"
             OUTPUT_VARIABLE support_sources)
        target_sources(${target} PRIVATE ${support_sources})
    endif()
    target_link_libraries(${target} PRIVATE lanhe_${folder} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE LANHE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    set(filter)
    if(DEFINED ${folder}_linux_only_cases)
        list(JOIN ${folder}_linux_only_cases ":" cases)
        set(filter --gtest_filter=-${cases})
    endif()
    add_test(NAME windows_${folder} COMMAND ${target} ${filter})
    set_tests_properties(windows_${folder} PROPERTIES TIMEOUT 600)
endforeach()
# The request tests' server speaks through Winsock; an HTTPS server that nobody trusts runs
# natively beside them.
target_link_libraries(lanhe_http_tests PRIVATE ws2_32)
set_tests_properties(windows_http PROPERTIES TIMEOUT 600)
add_test(NAME windows_http_untrusted_tls
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/http/untrusted_tls_server.sh
                 ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh $<TARGET_FILE:lanhe_http_tests>
                 --gtest_filter=*Untrusted*)
set_tests_properties(windows_http_untrusted_tls PROPERTIES TIMEOUT 600)

# The window's tests make real windows and a tray icon: wine needs a display for them, a
# virtual one of their own, and unmanaged windows (scripts/wine-run.sh).
file(GLOB win32_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win32/*.cpp)
add_executable(lanhe_win32_tests ${win32_tests} $<TARGET_OBJECTS:lanhe_win32_resources>)
target_include_directories(lanhe_win32_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(lanhe_win32_tests PRIVATE lanhe_win32 GTest::gmock GTest::gtest_main)
target_compile_definitions(lanhe_win32_tests PRIVATE LANHE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_test(NAME windows_win32 COMMAND xvfb-run -a ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh
                                    $<TARGET_FILE:lanhe_win32_tests>)
set_tests_properties(windows_win32 PROPERTIES TIMEOUT 600 ENVIRONMENT LANHE_WINE_UNMANAGED=1)

# The program under wine against the sandbox of the Linux build (LANHE_SANDBOX; skipped without
# it): the QR code, the login, a receipt, the quit.
set(LANHE_SANDBOX ${CMAKE_SOURCE_DIR}/build/tools/sandbox/lanhe-sandbox
    CACHE FILEPATH "the Linux build's lanhe-sandbox, for the program's test under wine")
add_test(NAME windows_monitor_end_to_end
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win32/monitor_end_to_end.sh
                 $<TARGET_FILE:lanhe-monitor> ${LANHE_SANDBOX})
set_tests_properties(windows_monitor_end_to_end PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
