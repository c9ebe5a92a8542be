#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "catalogue/catalogue.h"
#include "catalogue/scale_barcode.h"
#include "sales/calculator.h"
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
    // The keypad whose "3×" makes the next scan add three units (and is
    // then cleared); none on a screen without one.
    Q_PROPERTY(CalculatorController* quantities MEMBER m_quantities NOTIFY quantitiesChanged)
public:
    explicit PosMenuViewModel(QObject* parent = nullptr);

    QObject* catalogue() const;
    void setCatalogue(QObject* catalogue);
    Catalogue* catalogueObject() const { return m_catalogue; }

    // What the scanner typed, ended by Enter. A scale label (see
    // ScalePattern; the shop's patterns are taken with the barcodes) adds
    // its item at the label's price or weight; one with a wrong check digit
    // fails with the alert. Otherwise an integer barcode of an item
    // with a price adds one unit of it. Anything else fails with the alert.
    // A code that several items with a price carry adds none of them:
    // choiceRequested() asks which, and pickScanned() adds the one picked.
    Q_INVOKABLE bool scan(const QString& text);
    // One of the items of the last choice; false (nothing added) for any
    // other name, or once the choice was answered.
    Q_INVOKABLE bool pickScanned(const QString& name);
    // The choice was dismissed.
    Q_INVOKABLE void dropChoice()
    {
        m_choice.clear();
        m_choiceLabel.reset();
    }

    void classBegin() override { }
    void componentComplete() override;

    // The cart scans go to; unset, the cart of the engine's sale context.
    void setCart(Cart* cart) { m_cart = cart; }

signals:
    void catalogueChanged();
    void silentChanged();
    void quantitiesChanged();
    void scanned(const QString& item);
    // Rows {name, price} (price as "€1.00"), in the catalogue's order.
    void choiceRequested(const QString& code, const QVariantList& items);
    void scanFailed();
    // Kind of system sound just played: "click" or "alert".
    void soundPlayed(const QString& kind);
    void message(const QString& text, bool error);

private:
    // Into the cart (see setCart).
    void addToCart(const QString& name, double price, const QString& note);
    // Adds a scanned item with its sound and signal.
    void addScanned(const QString& name, double price, const QString& note = {});
    void fail(const QString& text);
    // A scale label: whether it was sold (or a choice opened); none when
    // the code is not one.
    std::optional<bool> scanScaleLabel(const QString& code);
    void captureBarcodes();

    QPointer<Catalogue> m_catalogue;
    QPointer<Cart> m_cart;
    QPointer<CalculatorController> m_quantities;
    QHash<qint64, QString> m_barcodeToItem;
    // Codes carried by more than one item: every holder, in barCodes order.
    QHash<qint64, QStringList> m_sharedBarcodes;
    QStringList m_choice; // the items offered by the open choice
    std::optional<ScaleLabel> m_choiceLabel; // the scale label the choice is for
    QList<ScalePattern> m_scalePatterns;
    bool m_complete = false;
    bool m_captured = false;
    bool m_silent = false;
};
