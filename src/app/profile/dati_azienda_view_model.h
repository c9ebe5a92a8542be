#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// State of the company-data page: the five identity fields kept in the
// secure store, the cumulative takings, and the catalogue backup file.
class DatiAziendaViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString ragioneSociale MEMBER m_ragioneSociale NOTIFY fieldsChanged)
    Q_PROPERTY(QString partitaIVA MEMBER m_partitaIVA NOTIFY fieldsChanged)
    Q_PROPERTY(QString indirizzo MEMBER m_indirizzo NOTIFY fieldsChanged)
    Q_PROPERTY(QString telefono MEMBER m_telefono NOTIFY fieldsChanged)
    Q_PROPERTY(QString email MEMBER m_email NOTIFY fieldsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY fieldsReset)
    Q_PROPERTY(double cumulativeTotal READ cumulativeTotal NOTIFY cumulativeTotalChanged)

public:
    explicit DatiAziendaViewModel(QObject* parent = nullptr);

    // The secure-store keys in the order of the page's fields.
    static const QStringList& keys();
    bool loaded() const { return m_loaded; }
    double cumulativeTotal() const { return m_cumulativeTotal; }

    Q_INVOKABLE void loadStoredCredentials();
    // "Salva dati".
    Q_INVOKABLE void storeCredentials();
    Q_INVOKABLE void loadCumulativeTotal();
    // The backup file's path.
    Q_INVOKABLE static QString getBackupFile();
    // "Esporta Backup" and "Importa Backup", once confirmed.
    Q_INVOKABLE void exportSmartSharedPreferences();
    Q_INVOKABLE void importSmartSharedPreferences();

    QCoro::Task<> load();
    QCoro::Task<> store();

signals:
    void fieldsChanged();
    void fieldsReset();
    void cumulativeTotalChanged();
    // A transient message; errors show in red.
    void message(const QString& text, bool error);
    // The import wrote the catalogue: the restart dialog.
    void imported();

private:
    QString* field(int index);

    QString m_ragioneSociale;
    QString m_partitaIVA;
    QString m_indirizzo;
    QString m_telefono;
    QString m_email;
    bool m_loaded = false;
    double m_cumulativeTotal = 0.0;
};
