#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class PreferenceStore;
class QQmlEngine;
class QJSEngine;

// Where the customer display goes: off (the default), the screen of the
// given name (full screen there), or, in the demo, a window beside the
// till's. Kept under the preference "customerDisplay"; one per QML engine,
// so the settings page and the display see the same value.
class CustomerDisplaySettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "" (off), kWindow, or a screen's name.
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QString windowTarget READ windowTarget CONSTANT)
public:
    static inline const QString kKey = QStringLiteral("customerDisplay");
    static inline const QString kWindow = QStringLiteral("finestra");

    explicit CustomerDisplaySettings(PreferenceStore* prefs, QObject* parent = nullptr);
    static CustomerDisplaySettings* create(QQmlEngine* engine, QJSEngine*);

    QString target() const;
    void setTarget(const QString& target);
    static QString windowTarget() { return kWindow; }

signals:
    void targetChanged();

private:
    PreferenceStore* m_prefs;
};
