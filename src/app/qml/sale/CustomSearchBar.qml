import QtQuick
import QtQuick.Controls

// The product search: every change of the text is handed on.
TextField {
    id: root
    objectName: "searchBar"

    // Text to show when the field is created or the query is cleared elsewhere.
    property string query: ""

    signal searchChanged(string text)

    placeholderText: "Cerca prodotto"
    selectByMouse: true
    text: query
    onTextEdited: root.searchChanged(text)
    onQueryChanged: {
        if (text !== query)
            text = query
    }
}
