# The program's packages, made by CPack from the install rules: a Debian package (component
# "deb") from the Linux build and a zip holding velmora/velmora.exe, the licence and the README
# (component "zip") from the Windows build, which also makes the installer (Windows.cmake).
# scripts/package builds either with one command.

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR Tavrin)
set(CPACK_PACKAGE_CONTACT "Tavrin <tavrin@velmora.dev>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://velmora.dev/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Install an APK on an Android device or emulator and launch it")
# Wrapped as Debian's control file wants it (lines under 80 columns, an empty line between
# paragraphs).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Velmora installs an Android application package (APK) on an attached"
  "device or a running emulator and starts the app, showing every stage in"
  "a small log window. It drives the Android SDK's aapt and adb, which"
  "Debian's aapt and adb packages provide."
  ""
  "It also takes an archive of one app's APKs: an APK set (.apks), an XAPK"
  "package (.xapk) or an APKM package (.apkm). Opening one of these"
  "files from a file manager runs it; velmora-register makes Velmora the"
  "program that opens them for the user who runs it.")
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# One package made of the components that packaging/CPackGenerators.cmake picks per generator.
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackGenerators.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

# Debian's adb and aapt packages lay out /usr/lib/android-sdk, the SDK root that the program in
# /usr/lib/android-sdk/velmora/ finds. The Qt libraries come from the binary (dpkg-shlibdeps).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, adb, aapt")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/Windows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/Debian.cmake)
endif()

include(CPack)
