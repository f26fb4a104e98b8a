set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

option(KELVORY_BUILD_BENCH "Build the sweep benchmark" ON)
option(KELVORY_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KELVORY_TSAN "Build with ThreadSanitizer" OFF)

# The version is stated once, in project() at the top; these are its parts, for
# res/version_number.h, where the program's texts of it are made.
set(KELVORY_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(KELVORY_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(KELVORY_VERSION_PATCH ${PROJECT_VERSION_PATCH})
set(KELVORY_VERSION_BUILD ${PROJECT_VERSION_TWEAK})
