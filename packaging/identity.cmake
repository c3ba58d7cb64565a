# Who the application is to the desktop: the reverse-DNS id names the desktop entry, the icons,
# the AppStream metadata, the D-Bus name and the Wayland app id alike, so it is set here once.
# The version is the project's (the top-level project() call).
set(MIVO_APP_ID "im.mivo.Mivo")
set(MIVO_APP_NAME "Mivo IM")
