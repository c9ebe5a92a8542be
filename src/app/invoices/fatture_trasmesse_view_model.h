#pragma once

#include "fattura_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class SaleContext;

// The "Trasmesse" tab: the invoices this application transmitted, with the
// delivery state the portal's monitoring gives them. It loads when created
// and on each refresh; the stored list is shown at once and the states
// follow when the portal answers.
class FattureTrasmesseViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(FatturaListModel* model READ model CONSTANT)
    // The first load has not finished yet.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // A monitoring update runs (the pull to refresh shows it).
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY loadingChanged)
    // Why some stored invoices cannot be shown; empty when all can.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit FattureTrasmesseViewModel(QObject* parent = nullptr);

    FatturaListModel* model() { return &m_model; }
    bool loading() const { return m_loading; }
    bool refreshing() const { return m_updates > 0; }
    QString error() const { return m_error; }

    // Shows the stored list and asks the portal for the states.
    Q_INVOKABLE void refresh();
    // What the detail dialog shows for the invoice of a row: numeroFattura,
    // emittente, cliente, data, stato, imponibile, imposta, and buckets
    // ({titolo, righe: [{nome, imponibile, imposta, prezzo}], imponibile,
    // imposta, totale}); an empty map for a row that is not there.
    Q_INVOKABLE QVariantMap dettaglio(int row) const;
    // Deletes the invoice of that number and year from the local list, then
    // reloads; the message tells the user.
    Q_INVOKABLE void elimina(const QString& idFattura, const QString& dataFattura, const QString& numeroFattura);

    void classBegin() override { }
    void componentComplete() override;

signals:
    void loadingChanged();
    void errorChanged();
    void message(const QString& text, bool error);

private:
    void showStored();
    void show(const QList<Fattura>& fatture, const QString& error);
    QCoro::Task<> runUpdate();

    QPointer<SaleContext> m_context;
    FatturaListModel m_model;
    QList<Fattura> m_fatture;
    QString m_error;
    bool m_loading = true;
    int m_updates = 0;
};
