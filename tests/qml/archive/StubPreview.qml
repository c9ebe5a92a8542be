import QtQuick

// Stands in for the receipt preview: keeps what the archive hands over.
Item {
    property var receipt
    property string documentJson
    property string companyName
}
