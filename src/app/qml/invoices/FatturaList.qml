pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Lirenza

// The received invoices found, newest first. Dragged right a card asks for
// the invoice's preview; dragged left it does nothing. The card returns in
// every case.
ListView {
    id: root

    required property FattureViewModel viewModel

    clip: true
    spacing: 4
    cacheBuffer: 400

    delegate: FatturaCard {
        id: card
        onSwiped: toTheRight => {
            if (toTheRight)
                root.viewModel.openPreview(card.idFattura, true)
            card.swipe.close()
        }
    }
}
