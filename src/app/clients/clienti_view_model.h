#pragma once

#include "invoices/client.h"
#include "invoices/client_list_model.h"
#include "storage/record_value.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Box;

// The client registry: the clients of the "clients" box narrowed by the
// search text, and the add, edit, delete and JSON actions. Rows carry the
// record's store key, and every change addresses that key, so a filtered
// list never decides which record is touched. The rows follow the box's
// change notifications; the search runs in the model a slice at a time.
class ClientiViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // Rows with the roles key, name and subtitle, in store order.
    Q_PROPERTY(QObject* model READ model CONSTANT)
    // The form field names, in the order the dialogs show them.
    Q_PROPERTY(QStringList fieldNames READ fieldNames CONSTANT)

public:
    // Made by QML: the "clients" box of the engine's app context, once the
    // screen is complete.
    explicit ClientiViewModel(QObject* parent = nullptr);
    // Uses the given box.
    explicit ClientiViewModel(Box& box, QObject* parent = nullptr);

    void classBegin() override { }
    void componentComplete() override;

    QString query() const;
    void setQuery(const QString& query);
    ClientListModel* model() const { return m_model; }
    static QStringList fieldNames();

    // The form of the client under key (absent values as empty text); all
    // empty for an unknown key or none.
    Q_INVOKABLE QVariantMap form(const QVariant& key) const;
    Q_INVOKABLE void addClient(const QVariantMap& form);
    Q_INVOKABLE void saveClient(const QVariant& key, const QVariantMap& form);
    Q_INVOKABLE void deleteClient(const QVariant& key);
    // Every client in store order, as JSON indented by two spaces.
    Q_INVOKABLE QString exportJson() const;
    // Adds the clients of the built-in sample list.
    Q_INVOKABLE void importSample();

    // The rule of the search field: every client when query is empty,
    // otherwise those whose name, e-mail, phone, tax code, recipient code or
    // VAT number contains it, ignoring case.
    static bool matches(const Client& client, const QString& query);
    // A client from the form texts: a complete fiscal identity and address,
    // as typed.
    static Client fromForm(const QVariantMap& form, Client base = {});

signals:
    void queryChanged();

private:
    void attach(Box* box);
    std::optional<Client> clientAt(const BoxKey& key) const;
    // Runs a store change; a failure goes to the error log only.
    template <typename F> void change(F&& step);

    QPointer<Box> m_box;
    ClientListModel* m_model;
};
