#pragma once

#include "anteprima_fattura_model.h"
#include "fattura_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class SaleContext;

// The "Fatture" page's two searches ("Ricevute", "Emesse") and the preview
// of a found invoice. Dates and results belong to the invoice archive of
// the sale context, so they outlive the page.
class FattureViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(FatturaListModel* ricevuteModel READ ricevuteModel CONSTANT)
    Q_PROPERTY(FatturaListModel* emesseModel READ emesseModel CONSTANT)
    // The last preview asked for; the preview screen shows it.
    Q_PROPERTY(AnteprimaFatturaModel* preview READ preview CONSTANT)
    // "Data Inizio" / "Data Fine" until chosen, then "dd/MM/yyyy".
    Q_PROPERTY(QString ricevuteStartLabel READ ricevuteStartLabel NOTIFY datesChanged)
    Q_PROPERTY(QString ricevuteEndLabel READ ricevuteEndLabel NOTIFY datesChanged)
    Q_PROPERTY(QString emesseStartLabel READ emesseStartLabel NOTIFY datesChanged)
    Q_PROPERTY(QString emesseEndLabel READ emesseEndLabel NOTIFY datesChanged)
    Q_PROPERTY(bool ricevuteBusy READ ricevuteBusy NOTIFY busyChanged)
    Q_PROPERTY(bool emesseBusy READ emesseBusy NOTIFY busyChanged)
    Q_PROPERTY(bool previewBusy READ previewBusy NOTIFY previewBusyChanged)

public:
    explicit FattureViewModel(QObject* parent = nullptr);

    FatturaListModel* ricevuteModel() { return &m_ricevute; }
    FatturaListModel* emesseModel() { return &m_emesse; }
    AnteprimaFatturaModel* preview() { return &m_preview; }
    QString ricevuteStartLabel() const { return label(0, true); }
    QString ricevuteEndLabel() const { return label(0, false); }
    QString emesseStartLabel() const { return label(1, true); }
    QString emesseEndLabel() const { return label(1, false); }
    bool ricevuteBusy() const;
    bool emesseBusy() const;
    bool previewBusy() const { return m_previews > 0; }

    // tab: 0 "Ricevute", 1 "Emesse"; month 1 to 12.
    Q_INVOKABLE void setDate(int tab, bool isStart, int year, int month, int day);
    Q_INVOKABLE void searchRicevute();
    Q_INVOKABLE void searchEmesse();
    // Hides an issued invoice from the results (the portal keeps it).
    Q_INVOKABLE void removeEmessa(const QString& idFattura);
    // Downloads the invoice file for the preview; previewReady or a message.
    Q_INVOKABLE void openPreview(const QString& idFattura, bool received);

    void classBegin() override { }
    void componentComplete() override;

signals:
    void datesChanged();
    void busyChanged();
    void previewBusyChanged();
    void message(const QString& text, bool error);
    void previewReady();

private:
    QString label(int tab, bool isStart) const;
    QCoro::Task<> runSearch(int tab);
    QCoro::Task<> runPreview(QString idFattura, bool received);

    QPointer<SaleContext> m_context;
    FatturaListModel m_ricevute;
    FatturaListModel m_emesse;
    AnteprimaFatturaModel m_preview;
    int m_previews = 0;
};
