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
    // The index in Qt.application.screens of the screen the target names;
    // -1 when it names none that is connected.
    Q_PROPERTY(int targetScreen READ targetScreen NOTIFY targetScreenChanged)
public:
    static inline const QString kKey = QStringLiteral("customerDisplay");
    static inline const QString kWindow = QStringLiteral("finestra");

    explicit CustomerDisplaySettings(PreferenceStore* prefs, QObject* parent = nullptr);
    static CustomerDisplaySettings* create(QQmlEngine* engine, QJSEngine*);

    QString target() const;
    void setTarget(const QString& target);
    static QString windowTarget() { return kWindow; }
    int targetScreen() const;
    // The target that names the screen at that index: its name, followed by
    // "#n" when n - 1 screens before it have the same name (two outputs of
    // one kind, or two X screens) or it has none.
    Q_INVOKABLE static QString screenKey(int index);

signals:
    void targetChanged();
    void targetScreenChanged();

private:
    PreferenceStore* m_prefs;
};
