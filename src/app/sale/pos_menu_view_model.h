#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "catalogue/catalogue.h"
#include "sales/cart.h"

// State of the sale tab's page: the catalogue it sells from and the barcode
// map, built once when the page is created, that the hidden scanner field
// uses. Without a catalogue from the home screen the page loads its own.
class PosMenuViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject* catalogue READ catalogue WRITE setCatalogue NOTIFY catalogueChanged)
    // No sound on a scan (the narrow screen plays none).
    Q_PROPERTY(bool silent MEMBER m_silent NOTIFY silentChanged)
public:
    explicit PosMenuViewModel(QObject* parent = nullptr);

    QObject* catalogue() const;
    void setCatalogue(QObject* catalogue);
    Catalogue* catalogueObject() const { return m_catalogue; }

    // What the scanner typed, ended by Enter: an integer barcode of an item
    // with a price adds one unit of it. Anything else fails with the alert.
    Q_INVOKABLE bool scan(const QString& text);

    void classBegin() override { }
    void componentComplete() override;

    // The cart scans go to; unset, the cart of the engine's sale context.
    void setCart(Cart* cart) { m_cart = cart; }

signals:
    void catalogueChanged();
    void silentChanged();
    void scanned(const QString& item);
    void scanFailed();
    // Kind of system sound just played: "click" or "alert".
    void soundPlayed(const QString& kind);
    void message(const QString& text, bool error);

private:
    // Into the cart (see setCart).
    void addToCart(const QString& name, double price);
    void captureBarcodes();

    QPointer<Catalogue> m_catalogue;
    QPointer<Cart> m_cart;
    QHash<qint64, QString> m_barcodeToItem;
    bool m_complete = false;
    bool m_captured = false;
    bool m_silent = false;
};
