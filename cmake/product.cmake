# What whoever ships the program may want to set. The back end and the page both read it from here.

# Names the data folder, the keyring entry and the desktop entry, so changing it orphans users' data.
set(COPPERLEAF_IDENTIFIER app.copperleaf.Copperleaf)

set(COPPERLEAF_DEFAULT_SERVER_URL "https://your-server.invalid/"
    CACHE STRING "Server address that the settings show until the user enters one")

# Nobody holds the secret half of the default, so a build that keeps it accepts no update at all.
# docs/releasing.md shows how to make a pair.
set(COPPERLEAF_UPDATE_PUBLIC_KEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNTEzMzA0RDRERENFRjZDClJXUnM3OXhOVFRBVEJlTDRyZkFic3dPcUVsQVZ2dFYrYThuZ015cUdmL2NxUnhJRDFXT0IxcEQ1Cg=="
    CACHE STRING "The minisign public-key file that updates must be signed for, as one line of base64")

# A program with a key that it can't read, or a version that it can't compare, could never be updated again.
function(check_update_settings)
    set(number "(0|[1-9][0-9]*)")
    if(NOT PROJECT_VERSION MATCHES "^${number}\\.${number}\\.${number}$")
        message(FATAL_ERROR "VERSION must be three numbers without leading zeros, such as 1.2.0.")
    endif()

    # Encoding it again shows up whatever `base64` forgives and the program doesn't.
    set(decode COMMAND printf %s "${COPPERLEAF_UPDATE_PUBLIC_KEY}" COMMAND base64 -d)
    execute_process(${decode} OUTPUT_VARIABLE key_file ERROR_QUIET)
    execute_process(${decode} COMMAND base64 -w0 OUTPUT_VARIABLE encoded ERROR_QUIET)
    string(REPEAT "[A-Za-z0-9+/]" 53 id_and_key)
    if(NOT encoded STREQUAL COPPERLEAF_UPDATE_PUBLIC_KEY
            OR NOT key_file MATCHES "^[^\n]*\nRW[Q-T]${id_and_key}\r?(\n|$)")
        message(FATAL_ERROR "COPPERLEAF_UPDATE_PUBLIC_KEY must be a minisign public-key file as one line of base64. "
            "See docs/releasing.md.")
    endif()
endfunction()
check_update_settings()

string(TOLOWER "${CMAKE_SYSTEM_NAME}" built_for_os)
string(REPLACE "arm64" "aarch64" built_for_arch "${CMAKE_SYSTEM_PROCESSOR}")
set(COPPERLEAF_UPDATE_OS "${built_for_os}" CACHE STRING "The operating system's name in the update feed")
set(COPPERLEAF_UPDATE_ARCH "${built_for_arch}" CACHE STRING "The processor's name in the update feed")
