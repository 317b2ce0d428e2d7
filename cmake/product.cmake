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

string(TOLOWER "${CMAKE_SYSTEM_NAME}" built_for_os)
string(REPLACE "arm64" "aarch64" built_for_arch "${CMAKE_SYSTEM_PROCESSOR}")
set(COPPERLEAF_UPDATE_OS "${built_for_os}" CACHE STRING "The operating system's name in the update feed")
set(COPPERLEAF_UPDATE_ARCH "${built_for_arch}" CACHE STRING "The processor's name in the update feed")
