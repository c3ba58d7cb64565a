# The Debian package, built by scripts/package.sh (cpack -G DEB in a release build).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "mivo")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Mivo IM developers")
set(CPACK_PACKAGE_CONTACT "The Mivo IM developers <developers@mivo.im>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop messenger")
set(CPACK_PACKAGE_DESCRIPTION
  "Mivo IM is a desktop messenger: sign in with a phone number, follow a live list of\n"
  "conversations and chat with Markdown text, pictures, files and voice notes, with\n"
  "typing, presence and read marks, contacts, devices and chat bots.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://mivo.im/")
# Libraries the binaries link are found by dpkg-shlibdeps; what Qt loads at run time (QML
# modules, the SQLite driver, GStreamer elements for voice notes) is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
  libqt6sql6-sqlite qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
# AAC for voice notes, the keyring for the remembered password, fonts for Chinese, Japanese
# and emoji: the client runs without them, with less.
string(JOIN ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS
  gstreamer1.0-plugins-bad gnome-keyring fonts-noto-cjk fonts-noto-color-emoji)
include(CPack)
