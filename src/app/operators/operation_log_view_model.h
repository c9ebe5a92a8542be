#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class OperatorSession;
class PreferenceStore;

// The operations log on screen: rows filtered by day, operator and action,
// and their export as a CSV file into a folder the owner picks.
class OperationLogViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // {time, operator, authorisedBy, action, details}, newest first.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString dayText READ dayText NOTIFY rowsChanged)
    Q_PROPERTY(QString operatorFilter READ operatorFilter WRITE setOperatorFilter NOTIFY rowsChanged)
    Q_PROPERTY(QString actionFilter READ actionFilter WRITE setActionFilter NOTIFY rowsChanged)
    Q_PROPERTY(QStringList operatorChoices READ operatorChoices NOTIFY rowsChanged)
    // {key, label}
    Q_PROPERTY(QVariantList actionChoices READ actionChoices CONSTANT)
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)

public:
    explicit OperationLogViewModel(QObject* parent = nullptr);

    QVariantList rows() const { return m_rows; }
    QString dayText() const;
    QString operatorFilter() const { return m_operator; }
    void setOperatorFilter(const QString& name);
    QString actionFilter() const { return m_action; }
    void setActionFilter(const QString& key);
    QStringList operatorChoices() const;
    QVariantList actionChoices() const;
    QString folder() const;
    QString problem() const;

    Q_INVOKABLE void setDay(int year, int month, int day);
    Q_INVOKABLE void clearDay();
    // A folder chosen in the folder dialog (a file URL or a path).
    Q_INVOKABLE void setFolder(const QString& folder);
    // Writes the rows shown; the text says where, or why not.
    Q_INVOKABLE QString exportCsv();

    void classBegin() override { }
    void componentComplete() override;

signals:
    void rowsChanged();
    void folderChanged();
    void problemChanged();

private:
    void refresh();

    QPointer<OperatorSession> m_session;
    PreferenceStore* m_prefs = nullptr;
    QDate m_day;
    QString m_operator;
    QString m_action;
    QVariantList m_rows;
};
