#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The profile tab's settings that come from the installation: the RT access
// code (only ever compared, never handed to the screen) and the support
// contacts of the help page.
class ProfileViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
    Q_PROPERTY(QString supportPhone READ supportPhone CONSTANT)

public:
    explicit ProfileViewModel(QObject* parent = nullptr);

    QString supportEmail() const;
    QString supportPhone() const;

    // Exact comparison: case and surrounding blanks count. Without a code
    // set for the installation nothing opens the RT settings.
    Q_INVOKABLE bool accessCodeMatches(const QString& typed) const;
    // What the lock says to a typed code: empty when it opens.
    Q_INVOKABLE QString accessCodeRefusal(const QString& typed) const;

    // The links the help page opens.
    Q_INVOKABLE QString emailUrl() const;
    Q_INVOKABLE QString whatsAppUrl() const;
    // Open them with the system; false when the system could not.
    Q_INVOKABLE bool inviaEmail() const;
    Q_INVOKABLE bool inviaMessaggioWhatsApp() const;
};
