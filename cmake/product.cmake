# What whoever ships the program may want to set. The back end and the page both read it from here.

set(COPPERLEAF_DEFAULT_SERVER_URL "https://your-server.invalid/"
    CACHE STRING "Server address that the settings show until the user enters one")
