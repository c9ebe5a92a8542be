pragma Singleton

import QtQuick
import QtQuick.Controls.Material

// The application's colours, in one place. Screens take every colour from
// here; the Material palette entries are looked up rather than copied.
QtObject {
    // The seed colour: Material red for the app bar, accents and selections.
    readonly property int seed: Material.Red
    readonly property int seedGreen: Material.Green
    readonly property int seedTeal: Material.Teal

    readonly property color red: Material.color(Material.Red)
    // Failures (red message bar, the cart's total).
    readonly property color errorRed: "#d32f2f"
    readonly property color redPressed: "#c62828"
    readonly property color redPale: "#ffebee"
    readonly property color redSoft: "#ffcdd2"
    readonly property color redTint: "#ffe0e0"

    readonly property color green: Material.color(Material.Green)
    readonly property color greenDark: "#2e7d32"
    // The lottery code field's border once a code is set.
    readonly property color codeGreen: "green"
    // Delivery states of transmitted invoices: in progress, rejected, other.
    readonly property color amber: Material.color(Material.Amber)
    readonly property color redAccent: "#ff5252"
    readonly property color grey500: "#9e9e9e"
    readonly property color blue: Material.color(Material.Blue)
    readonly property color blueDark: "#1976d2"
    readonly property color blueDarker: "#1565c0"
    readonly property color blueBright: "#1e88e5"
    readonly property color orange: Material.color(Material.Orange)
    readonly property color orangeDark: "#ef6c00"
    readonly property color teal: Material.color(Material.Teal)
    readonly property color blueGrey: "#455a64"

    readonly property color white: "white"
    readonly property color black: "black"
    readonly property color transparent: "transparent"
    readonly property color grey50: "#fafafa"
    readonly property color grey100: "#f5f5f5"
    readonly property color grey200: "#eeeeee"
    readonly property color grey300: "#e0e0e0"
    readonly property color grey400: "#bdbdbd"
    readonly property color grey600: "#757575"
    readonly property color grey700: "#616161"
    readonly property color grey800: "#424242"
    readonly property color grey900: "#212121"
    // The sale screen's frames and separators.
    readonly property color frame: "#d6d6d6"
    readonly property color frameLight: "#e6e6e6"

    // The dark message bar.
    readonly property color snackbar: "#323232"
    readonly property color shadow: "#40000000"
    readonly property color shadowClear: "#00000000"
    readonly property color scrim: "#1f000000"

    // The message bar's backgrounds by name ("" is the dark bar).
    function snackbarColor(name) {
        switch (name) {
        case "red": return errorRed
        case "orange": return orangeDark
        case "blue": return blueDark
        case "green": return greenDark
        default: return snackbar
        }
    }
}
