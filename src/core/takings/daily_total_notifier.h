#pragma once

#include <QObject>

// The day's total as last recorded by the ledger, observable by the screens
// (the home screen's app bar binds to it through its own app state). Owned
// by the sale context.
class DailyTotalNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
public:
    using QObject::QObject;

    double value() const { return m_value; }
    void setValue(double value);

signals:
    void valueChanged(double value);

private:
    double m_value = 0.0;
};
