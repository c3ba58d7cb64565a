pragma Singleton
import QtQuick
import Mivo

// The palette the screens draw with: the light or the dark set, as the application decides
// (the user's choice, or the desktop's), and the text sizes, corners and gaps both share. The
// values themselves live in the C++ palette, which the bubble, Markdown, avatar and tray code
// read too.
ThemePalette {
    // Light where there is no application around (a component drawn on its own).
    dark: MivoApp?.appearance?.dark ?? false
}
