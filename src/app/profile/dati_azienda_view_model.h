#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppContext;

// State of the company-data page: the five identity fields kept in the
// secure store, the cumulative takings, and the catalogue backup file.
class DatiAziendaViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString ragioneSociale MEMBER m_ragioneSociale NOTIFY fieldsChanged)
    Q_PROPERTY(QString partitaIVA MEMBER m_partitaIVA NOTIFY fieldsChanged)
    Q_PROPERTY(QString indirizzo MEMBER m_indirizzo NOTIFY fieldsChanged)
    Q_PROPERTY(QString telefono MEMBER m_telefono NOTIFY fieldsChanged)
    Q_PROPERTY(QString email MEMBER m_email NOTIFY fieldsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY fieldsReset)
    Q_PROPERTY(double cumulativeTotal READ cumulativeTotal NOTIFY cumulativeTotalChanged)
    // An import is reading the file; its progress, 0..100.
    Q_PROPERTY(bool importing READ importing NOTIFY importProgressChanged)
    Q_PROPERTY(int importProgress READ importProgress NOTIFY importProgressChanged)

public:
    // Made by QML: the stores and catalogue of the engine's app context.
    explicit DatiAziendaViewModel(QObject* parent = nullptr);
    // Those of that context.
    explicit DatiAziendaViewModel(AppContext& app, QObject* parent = nullptr);

    void classBegin() override { }
    void componentComplete() override;

    // The secure-store keys in the order of the page's fields.
    static const QStringList& keys();
    bool loaded() const { return m_loaded; }
    double cumulativeTotal() const { return m_cumulativeTotal; }
    bool importing() const { return m_importing; }
    int importProgress() const { return m_importProgress; }

    Q_INVOKABLE void loadStoredCredentials();
    // "Salva dati".
    Q_INVOKABLE void storeCredentials();
    Q_INVOKABLE void loadCumulativeTotal();
    // The backup file's path.
    Q_INVOKABLE static QString getBackupFile();
    // "Esporta Backup" and "Importa Backup", once confirmed.
    Q_INVOKABLE void exportSmartSharedPreferences();
    // The file is read off the UI thread; the result comes as message()
    // or imported(). A second call while one runs does nothing.
    Q_INVOKABLE void importSmartSharedPreferences();

    QCoro::Task<> load();
    QCoro::Task<> store();
    QCoro::Task<> importBackup();

signals:
    void fieldsChanged();
    void fieldsReset();
    void cumulativeTotalChanged();
    void importProgressChanged();
    // A transient message; errors show in red.
    void message(const QString& text, bool error);
    // The import wrote the catalogue: the restart dialog.
    void imported();

private:
    AppContext* app() const;
    AppContext* m_app = nullptr;
    QString* field(int index);

    QString m_ragioneSociale;
    QString m_partitaIVA;
    QString m_indirizzo;
    QString m_telefono;
    QString m_email;
    bool m_loaded = false;
    double m_cumulativeTotal = 0.0;
    bool m_importing = false;
    int m_importProgress = 0;
};
